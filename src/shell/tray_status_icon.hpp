// The XEmbed side of the tray: a GtkStatusIcon for trays that embed icons.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "shell/owned.hpp"
#include "shell/tray.hpp"

namespace tickwell {

class StatusIcon {
public:
    // options and menu must outlive the icon.
    StatusIcon(const TrayOptions& options, GtkMenu* menu, GdkPixbuf* icon);
    ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

    void set_visible(bool visible);
    std::optional<TrayArea> area() const;

private:
    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);

    const TrayOptions& options_;
    GtkMenu* menu_;
    GRef<GtkStatusIcon> icon_;
};

}  // namespace tickwell

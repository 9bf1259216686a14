// The tray: one GTK menu, shown by the XEmbed icon, mirrored over dbusmenu by
// the StatusNotifierItem. Only one of the two icons is visible at a time.
#include "shell/tray.hpp"

#include <gtk/gtk.h>

#include "shell/owned.hpp"
#include "shell/tray_sni.hpp"
#include "shell/tray_status_icon.hpp"

namespace tickwell {

struct Tray::State {
    TrayOptions options;  // first: the parts below refer to it
    GRef<GtkMenu> menu;
    std::unique_ptr<StatusIcon> status_icon;
    std::unique_ptr<StatusNotifierItem> sni;

    ~State() {
        sni.reset();
        status_icon.reset();
        if (menu) gtk_widget_destroy(GTK_WIDGET(menu.get()));
    }

    static void on_item(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<State*>(data);
        auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tickwell-id"));
        if (id && self->options.on_menu_event) self->options.on_menu_event(id);
    }
};

Tray::Tray(std::unique_ptr<State> state) : state_(std::move(state)) {}
Tray::~Tray() = default;

std::optional<TrayArea> Tray::icon_area() const { return state_->status_icon->area(); }

bool Tray::uses_status_notifier() const { return state_->sni && state_->sni->registered(); }

Result<std::unique_ptr<Tray>> build_tray(TrayOptions options) {
    if (options.width <= 0 || options.height <= 0 ||
        options.rgba.size() != static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height) * 4)
        return Error{"Could not build the tray icon: the icon's size does not match its pixels."};
    if (!gdk_display_get_default()) return Error{"Could not build the tray icon: there is no display."};

    auto state = std::make_unique<Tray::State>();
    state->options = std::move(options);
    const TrayOptions& o = state->options;

    state->menu = GRef<GtkMenu>(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
    for (const TrayMenuItem& entry : o.menu) {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        g_object_set_data_full(G_OBJECT(item), "tickwell-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(Tray::State::on_item), state.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(state->menu.get()), item);
        gtk_widget_show(item);
    }

    GBytesRef bytes(g_bytes_new(o.rgba.data(), o.rgba.size()));
    GRef<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, o.width, o.height, o.width * 4));
    state->status_icon = std::make_unique<StatusIcon>(o, state->menu.get(), pixbuf.get());

    // A desktop with a StatusNotifierWatcher shows our item; the XEmbed icon
    // would then be a second icon (or a stray window), so it steps aside.
    StatusIcon* icon = state->status_icon.get();
    state->sni = StatusNotifierItem::start(o, [icon](bool registered) { icon->set_visible(!registered); });

    return std::make_unique<Tray>(std::move(state));
}

}  // namespace tickwell

// GtkStatusIcon is deprecated but remains the way to reach XEmbed trays.
#include "shell/tray_status_icon.hpp"

#include <gtk/gtkx.h>

namespace tickwell {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

// The icon's window is an XEmbed plug, which the tray maps, never GDK. GDK
// thaws a toplevel's updates on every map and freezes them on every unmap, so a
// plug mapped straight after it was made is thawed once more than frozen, and
// GTK prints a critical. Each new plug window starts frozen here instead, as a
// window GDK unmapped itself would be.
void freeze_until_mapped(GtkWidget* plug, gpointer) {
    if (GdkWindow* window = gtk_widget_get_window(plug)) gdk_window_freeze_toplevel_updates_libgtk_only(window);
}

// The tray's plug of `icon`: the toplevel whose X window the icon reports.
GtkWidget* plug_of(GtkStatusIcon* icon) {
    const guint32 xid = gtk_status_icon_get_x11_window_id(icon);
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr && found == nullptr; l = l->next) {
        auto* widget = GTK_WIDGET(l->data);
        GdkWindow* window = gtk_widget_get_window(widget);
        if (GTK_IS_PLUG(widget) && window != nullptr && GDK_IS_X11_WINDOW(window) &&
            gdk_x11_window_get_xid(window) == xid)
            found = widget;
    }
    g_list_free(toplevels);
    return found;
}

}  // namespace

StatusIcon::StatusIcon(const TrayOptions& options, GtkMenu* menu, GdkPixbuf* icon)
    : options_(options), menu_(menu), icon_(gtk_status_icon_new_from_pixbuf(icon)) {
    if (GtkWidget* plug = plug_of(icon_.get())) {
        freeze_until_mapped(plug, nullptr);
        g_signal_connect_after(plug, "realize", G_CALLBACK(freeze_until_mapped), nullptr);
    }
    if (!options.id.empty()) gtk_status_icon_set_name(icon_.get(), options.id.c_str());
    gtk_status_icon_set_title(icon_.get(), options.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon_.get(), options.tooltip.c_str());
    // Our handlers stop the status icon's own press handling ("activate" fires on
    // the press), because the window must come back on the release.
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
}

StatusIcon::~StatusIcon() {
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
}

void StatusIcon::set_visible(bool visible) { gtk_status_icon_set_visible(icon_.get(), visible); }

std::optional<TrayArea> StatusIcon::area() const {
    GdkRectangle rect{};
    if (!gtk_status_icon_get_visible(icon_.get()) || !gtk_status_icon_is_embedded(icon_.get()) ||
        !gtk_status_icon_get_geometry(icon_.get(), nullptr, &rect, nullptr))
        return std::nullopt;
    return TrayArea{rect.x, rect.y, rect.width, rect.height};
}

gboolean StatusIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    TrayIconEvent reported;
    switch (event->button) {
    case GDK_BUTTON_PRIMARY: reported.button = TrayIconEvent::Left; break;
    case GDK_BUTTON_SECONDARY: reported.button = TrayIconEvent::Right; break;
    case GDK_BUTTON_MIDDLE: reported.button = TrayIconEvent::Middle; break;
    default: return TRUE;
    }
    switch (event->type) {
    case GDK_BUTTON_PRESS: reported.kind = TrayIconEvent::Click; reported.state = TrayIconEvent::Down; break;
    case GDK_2BUTTON_PRESS: reported.kind = TrayIconEvent::DoubleClick; reported.state = TrayIconEvent::Down; break;
    case GDK_BUTTON_RELEASE: reported.kind = TrayIconEvent::Click; reported.state = TrayIconEvent::Up; break;
    default: return TRUE;
    }
    // The press grabs the pointer, so a release dragged off the icon still comes
    // here; only one over the icon is a click.
    if (event->type == GDK_BUTTON_RELEASE &&
        (event->x < 0 || event->y < 0 || event->x >= gdk_window_get_width(event->window) ||
         event->y >= gdk_window_get_height(event->window)))
        return TRUE;
    bool menu = reported.kind == TrayIconEvent::Click && reported.state == TrayIconEvent::Up &&
                (reported.button == TrayIconEvent::Right ||
                 (reported.button == TrayIconEvent::Left && self->options_.menu_on_left_click));
    if (menu) gtk_menu_popup_at_pointer(self->menu_, reinterpret_cast<GdkEvent*>(event));
    if (self->options_.on_icon_event) self->options_.on_icon_event(reported);
    return TRUE;
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace tickwell

// StatusNotifierItem over GDBus. Every call we make is asynchronous: the watcher
// may live in a process that is itself waiting on us.
#include "shell/tray_sni.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "shell/owned.hpp"

namespace tickwell {
namespace {

// The item's object path; registering it fails when another item of this process already holds it.
constexpr char item_path[] = "/StatusNotifierItem";
constexpr char menu_path[] = "/MenuBar";
// Used as the watched bus name and as the interface name of the RegisterStatusNotifierItem call.
constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";

// Parsed in start; its one interface is interfaces[0]. All properties are read-only and served by
// on_get_property, so the vtable has no setter.
constexpr char introspection[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The protocol wants ARGB32 in network byte order; we hold RGBA.
GVariant* pixmaps(const TrayOptions& options) {
    // Builds an array with at most one pixmap, empty when width or height is not positive. Each
    // RGBA pixel is reordered to A,R,G,B bytes: opaque red 255,0,0,255 becomes 255,255,0,0. Only
    // whole four-byte pixels are converted.
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (options.width > 0 && options.height > 0) {
        std::size_t size = options.rgba.size();
        auto* argb = static_cast<std::uint8_t*>(g_malloc(size));
        for (std::size_t i = 0; i + 3 < size; i += 4) {
            argb[i] = options.rgba[i + 3];
            argb[i + 1] = options.rgba[i];
            argb[i + 2] = options.rgba[i + 1];
            argb[i + 3] = options.rgba[i + 2];
        }
        // The variant takes the buffer and frees it with g_free when it is finalized.
        GVariant* bytes = g_variant_new_from_data(G_VARIANT_TYPE("ay"), argb, size, TRUE, g_free, argb);
        g_variant_builder_add(&list, "(ii@ay)", options.width, options.height, bytes);
    }
    return g_variant_builder_end(&list);
}

// An empty a(iiay) for the overlay and attention pixmaps, and for the icon inside the ToolTip.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

struct StatusNotifierItem::State {
    // Held by reference: the TrayOptions must outlive this item.
    const TrayOptions& options;
    std::function<void(bool)> on_registered;
    GRef<GDBusConnection> connection;
    Owned<GDBusNodeInfo, g_dbus_node_info_unref> node;
    // Cancelled in the destructor so that a RegisterStatusNotifierItem call still in flight
    // finishes as cancelled.
    GRef<GCancellable> cancellable{g_cancellable_new()};
    guint object_id = 0, name_id = 0, watch_id = 0;
    // Registration is attempted only when the name is owned and the watcher is present;
    // is_registered is what on_registered reports.
    bool name_owned = false, watcher_present = false, is_registered = false;
    std::string bus_name;
    GRef<DbusmenuServer> menu_server;
    GRef<DbusmenuMenuitem> menu_root;

    State(const TrayOptions& o, std::function<void(bool)> r) : options(o), on_registered(std::move(r)) {}

    // Cancelling first makes a pending on_register_reply see G_IO_ERROR_CANCELLED and leave the
    // freed State alone; the unwatch, unown and unregister stop the other callbacks.
    ~State() {
        g_cancellable_cancel(cancellable.get());
        if (watch_id) g_bus_unwatch_name(watch_id);
        if (name_id) g_bus_unown_name(name_id);
        if (object_id) g_dbus_connection_unregister_object(connection.get(), object_id);
    }

    // Only changes are passed on, so repeated losses do not call on_registered twice.
    void set_registered(bool value) {
        if (is_registered == value) return;
        is_registered = value;
        if (on_registered) on_registered(value);
    }

    // Called from both on_name_acquired and on_watcher_appeared; whichever comes second sends the
    // call, and a watcher that reappears is registered with again.
    void register_with_watcher() {
        if (!name_owned || !watcher_present) return;
        g_dbus_connection_call(connection.get(), watcher_name, "/StatusNotifierWatcher", watcher_name,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), on_register_reply, this);
    }

    static void on_register_reply(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariantRef reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (!reply) {
            GErrorOwned failure(error);
            // Cancelled means we are gone: do not touch data.
            if (!g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                static_cast<State*>(data)->set_registered(false);
            return;
        }
        auto* self = static_cast<State*>(data);
        // The watcher may have vanished while the call was in flight; success then does not count.
        if (self->watcher_present) self->set_registered(true);
    }

    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->name_owned = true;
        self->register_with_watcher();
    }

    // Also reached when the name could not be acquired at all, leaving the item unregistered.
    static void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->name_owned = false;
        self->set_registered(false);
    }

    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->watcher_present = true;
        self->register_with_watcher();
    }

    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->watcher_present = false;
        self->set_registered(false);
    }

    // Every host request is reported as a Click in the Up state; Enter, Move, Leave and double
    // clicks never come from this path.
    void report(TrayIconEvent::Button button) {
        if (options.on_icon_event) options.on_icon_event(TrayIconEvent{TrayIconEvent::Click, button, TrayIconEvent::Up});
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<State*>(data);
        // Answers at once before dispatching; Scroll is answered but not reported.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The host's left click is Activate, its middle click SecondaryActivate.
        std::string_view name(method);
        if (name == "Activate") self->report(TrayIconEvent::Left);
        else if (name == "SecondaryActivate") self->report(TrayIconEvent::Middle);
        else if (name == "ContextMenu") self->report(TrayIconEvent::Right);
    }

    // Title and the ToolTip text both come from `tooltip`; ItemIsMenu follows menu_on_left_click;
    // names not listed get G_DBUS_ERROR_UNKNOWN_PROPERTY.
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError** error, gpointer data) {
        auto* self = static_cast<State*>(data);
        const TrayOptions& o = self->options;
        std::string_view name(property);
        if (name == "Category") return g_variant_new_string("ApplicationStatus");
        if (name == "Id") return g_variant_new_string(o.id.c_str());
        if (name == "Title") return g_variant_new_string(o.tooltip.c_str());
        if (name == "Status") return g_variant_new_string("Active");
        if (name == "WindowId") return g_variant_new_int32(0);
        if (name == "IconPixmap") return pixmaps(o);
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
        if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
            name == "AttentionIconName" || name == "AttentionMovieName")
            return g_variant_new_string("");
        if (name == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), o.tooltip.c_str(), "");
        if (name == "ItemIsMenu") return g_variant_new_boolean(o.menu_on_left_click);
        if (name == "Menu") return g_variant_new_object_path(menu_path);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
        return nullptr;
    }

    // Reads the same "tickwell-id" key the GTK menu uses, so on_menu_event gets the same ids from
    // either menu.
    static void on_menu_item(DbusmenuMenuitem* item, guint, gpointer data) {
        auto* self = static_cast<State*>(data);
        auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tickwell-id"));
        if (id && self->options.on_menu_event) self->options.on_menu_event(id);
    }

    void export_menu() {
        // Exports the menu at menu_path, the object path the Menu property returns.
        menu_server = GRef<DbusmenuServer>(dbusmenu_server_new(menu_path));
        menu_root = GRef<DbusmenuMenuitem>(dbusmenu_menuitem_new());
        for (const TrayMenuItem& entry : options.menu) {
            GRef<DbusmenuMenuitem> item(dbusmenu_menuitem_new());
            dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
            dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
            g_object_set_data_full(G_OBJECT(item.get()), "tickwell-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item), this);
            dbusmenu_menuitem_child_append(menu_root.get(), item.get());
        }
        dbusmenu_server_set_root(menu_server.get(), menu_root.get());
    }
};

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<State> state) : state_(std::move(state)) {}
StatusNotifierItem::~StatusNotifierItem() = default;

bool StatusNotifierItem::registered() const { return state_->is_registered; }

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::start(const TrayOptions& options,
                                                              std::function<void(bool)> on_registered) {
    // A synchronous connection to the session bus; without one, start returns null and no
    // StatusNotifierItem exists.
    GRef<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!connection) return nullptr;
    auto state = std::make_unique<State>(options, std::move(on_registered));
    state->connection = std::move(connection);
    state->node.reset(g_dbus_node_info_new_for_xml(introspection, nullptr));
    // Static because GDBus keeps the pointer for as long as the object is registered.
    static const GDBusInterfaceVTable vtable{State::on_method, State::on_get_property, nullptr, {}};
    // Callbacks receive state.get(); the State stays at that address when its unique_ptr moves
    // into the StatusNotifierItem.
    state->object_id = g_dbus_connection_register_object(state->connection.get(), item_path,
                                                         state->node.get()->interfaces[0],
                                                         &vtable, state.get(), nullptr, nullptr);
    if (state->object_id == 0) return nullptr;  // the path is taken: another tray of ours
    state->export_menu();

    static std::atomic<int> count{0};
    // The process id and a per-process counter make each item's bus name unique, for example
    // "org.kde.StatusNotifierItem-4242-1".
    state->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    GDBusConnection* bus = state->connection.get();
    // Owning and watching are asynchronous: their callbacks run later on the main loop, so
    // registration with the watcher happens after start returns.
    state->name_id = g_bus_own_name_on_connection(bus, state->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                  State::on_name_acquired, State::on_name_lost, state.get(), nullptr);
    state->watch_id = g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                     State::on_watcher_appeared, State::on_watcher_vanished,
                                                     state.get(), nullptr);
    return std::make_unique<StatusNotifierItem>(std::move(state));
}

}  // namespace tickwell

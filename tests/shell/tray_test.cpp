/*
 * Tests the tray on a real X display and session bus, driving it as a user and a desktop host
 * would. Recorded collects the icon and menu callbacks wired up by options(); build and embedded
 * wait for the icon to be placed in a trayer XEmbed tray, after which xdotool clicks inside its
 * area. visible_menu, menu_items and click_item find and press the popped-up GTK menu. FakeWatcher
 * owns the StatusNotifierWatcher name on a connection of its own, which moves the tray to its
 * StatusNotifierItem path; it then calls the item's Activate, IconPixmap and dbusmenu methods, and
 * destroying it brings the XEmbed icon back.
 */
#include <gtest/gtest.h>

#include "shell/tray.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop_session.hpp"

namespace tickwell {
namespace {

using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;
using test::run;

struct Recorded {
    std::vector<TrayIconEvent> icon;
    std::vector<std::string> menu;

    // Counts recorded icon events matching kind, button and state all at once.
    int count(TrayIconEvent::Kind kind, TrayIconEvent::Button button, TrayIconEvent::State state) const {
        return static_cast<int>(std::count_if(icon.begin(), icon.end(), [&](const TrayIconEvent& e) {
            return e.kind == kind && e.button == button && e.state == state;
        }));
    }
};

TrayOptions options(Recorded& recorded) {
    TrayOptions o;
    o.id = "main-tray";
    // A 2 by 2 icon needs width times height times four bytes, the sixteen given here.
    o.width = o.height = 2;
    // Pixels: opaque red, half-transparent green, blue, transparent white.
    o.rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
    o.tooltip = "Tickwell";
    o.menu = {{"open", "Open Tickwell", true}, {"quit", "Quit Tickwell", true}};
    // With this false, a left click only reports events and never pops up the menu.
    o.menu_on_left_click = false;
    o.on_menu_event = [&recorded](const std::string& id) { recorded.menu.push_back(id); };
    o.on_icon_event = [&recorded](const TrayIconEvent& e) { recorded.icon.push_back(e); };
    return o;
}

// The popped-up tray menu, if one is showing.
GtkMenu* visible_menu() {
    // Popped-up menus sit in toplevel windows whose child is the GtkMenu; only a mapped one
    // counts, and when several are mapped the last one listed wins.
    GtkMenu* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = GTK_MENU(child);
    }
    g_list_free(windows);
    return found;
}

std::vector<GtkWidget*> menu_items(GtkMenu* menu) {
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next) items.push_back(GTK_WIDGET(c->data));
    // Only the list is freed; the item widgets stay owned by the menu.
    g_list_free(children);
    return items;
}

// The label string belongs to the widget and is copied into the returned string.
std::string label_of(GtkWidget* item) { return gtk_menu_item_get_label(GTK_MENU_ITEM(item)); }

void click_at(int x, int y, int button, int repeat = 1) {
    // The pointer moves to the point and clicks `repeat` times with 60 ms between clicks; a
    // failing xdotool fails the test.
    ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                   std::to_string(repeat), "--delay", "60", std::to_string(button)}),
              0);
}

void click_item(GtkWidget* item) {
    int x = 0, y = 0;
    // The allocation is relative to the item's GdkWindow, so the window's screen origin is added
    // to reach the item's centre on screen.
    gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(item, &a);
    click_at(x + a.x + a.width / 2, y + a.y + a.height / 2, 1);
}

// A real XEmbed tray on the test display.
class XembedTray {
public:
    // Starts trayer as a child process held for the object's lifetime, giving the test display an
    // XEmbed tray.
    XembedTray()
        : process_({"trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32",
                    "--SetDockType", "false"}) {}

private:
    test::Child process_;
};

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override { test::use_x_display(); }

    std::unique_ptr<Tray> build(Recorded& recorded) {
        auto tray = build_tray(options(recorded));
        EXPECT_TRUE(tray.ok());
        // A failed build is recorded by EXPECT and yields nullptr.
        return tray.ok() ? std::move(tray).value() : nullptr;
    }

    TrayArea embedded(const Tray& tray) {
        // Waits up to five seconds for the icon to have an area, then pumps 100 ms more before
        // reading it; an icon never embedded gives an empty area.
        EXPECT_TRUE(pump_until([&] { return tray.icon_area().has_value(); }, 5000ms)) << "icon not embedded";
        pump_for(100ms);
        return tray.icon_area().value_or(TrayArea{});
    }
};

TEST(Tray, RefusesAnIconWhoseSizeDoesNotMatch) {
    Recorded recorded;
    TrayOptions o = options(recorded);
    // A width of 3 with height 2 needs 24 bytes, but the pixels have 16.
    o.width = 3;
    EXPECT_FALSE(build_tray(o).ok());
    o = options(recorded);
    // A zero-sized icon with no pixels is refused as well.
    o.width = o.height = 0;
    o.rgba.clear();
    EXPECT_FALSE(build_tray(o).ok());
}

TEST_F(TrayTest, LeftClickReportsDownThenUpAndOpensNoMenu) {
    XembedTray xembed;
    Recorded recorded;
    auto tray = build(recorded);
    TrayArea area = embedded(*tray);
    click_at(area.x + area.width / 2, area.y + area.height / 2, 1);
    // A single click yields two events, the press and then the release.
    ASSERT_TRUE(pump_until([&] { return recorded.icon.size() == 2; }));
    EXPECT_EQ(recorded.count(TrayIconEvent::Click, TrayIconEvent::Left, TrayIconEvent::Down), 1);
    EXPECT_EQ(recorded.icon.back().kind, TrayIconEvent::Click);
    EXPECT_EQ(recorded.icon.back().state, TrayIconEvent::Up);
    pump_for(150ms);
    EXPECT_EQ(visible_menu(), nullptr);

    // A double click still gives a release per click, plus the double click itself.
    recorded.icon.clear();
    click_at(area.x + area.width / 2, area.y + area.height / 2, 1, 2);
    // Two clicks yield five events: a release per click and one double click, among the others.
    ASSERT_TRUE(pump_until([&] { return recorded.icon.size() == 5; }));
    EXPECT_EQ(recorded.count(TrayIconEvent::Click, TrayIconEvent::Left, TrayIconEvent::Up), 2);
    EXPECT_EQ(recorded.count(TrayIconEvent::DoubleClick, TrayIconEvent::Left, TrayIconEvent::Down), 1);

    // Pressed on the icon but released elsewhere: no click.
    recorded.icon.clear();
    // The button is pressed over the icon and released at 500,500, away from it.
    ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(area.x + area.width / 2), std::to_string(area.y + area.height / 2),
                   "mousedown", "1", "mousemove", "500", "500", "mouseup", "1"}),
              0);
    ASSERT_TRUE(pump_until([&] { return !recorded.icon.empty(); }));
    // After the first event arrives, 200 ms more let any late release show up before the count.
    pump_for(200ms);
    EXPECT_EQ(recorded.count(TrayIconEvent::Click, TrayIconEvent::Left, TrayIconEvent::Up), 0);
}

TEST_F(TrayTest, RightClickOpensTheMenuWhoseItemsReportTheirIds) {
    XembedTray xembed;
    Recorded recorded;
    auto tray = build(recorded);
    TrayArea area = embedded(*tray);
    click_at(area.x + area.width / 2, area.y + area.height / 2, 3);
    // A right click pops up the menu and still reports its release.
    ASSERT_TRUE(pump_until([&] { return visible_menu() != nullptr; }));
    EXPECT_EQ(recorded.count(TrayIconEvent::Click, TrayIconEvent::Right, TrayIconEvent::Up), 1);

    std::vector<GtkWidget*> items = menu_items(visible_menu());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(label_of(items[0]), "Open Tickwell");
    EXPECT_EQ(label_of(items[1]), "Quit Tickwell");
    pump_for(100ms);
    click_item(items[1]);
    ASSERT_TRUE(pump_until([&] { return !recorded.menu.empty(); }));
    EXPECT_EQ(recorded.menu, std::vector<std::string>{"quit"});
    // The menu closes once an item has been activated.
    EXPECT_TRUE(pump_until([] { return visible_menu() == nullptr; }));
}

// A StatusNotifierWatcher of our own on a real session bus, on a connection
// of its own, so it is a separate peer on the bus.
class FakeWatcher {
public:
    FakeWatcher() {
        // A connection of its own, authenticated and registered with the bus, gives the watcher
        // its own unique name apart from the tray's.
        connection_ = g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        node_ = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node_->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
        // Owning the watcher name is what the tray watches for to switch to StatusNotifierItem.
        name_ = g_bus_own_name_on_connection(connection_, "org.kde.StatusNotifierWatcher",
                                             G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
    }
    ~FakeWatcher() {
        // The name goes first so the tray sees the watcher vanish before the object and connection
        // are torn down.
        g_bus_unown_name(name_);
        g_dbus_connection_unregister_object(connection_, object_);
        g_dbus_node_info_unref(node_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    const std::string& item() const { return item_; }

    // Calls a method of the item's process from here and waits for the answer.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
        struct Pending {
            GVariant* reply = nullptr;
            bool done = false;
        } pending;
        // The reply comes back into the Pending on this frame while pump_until spins the loop; an
        // error or an unanswered call leaves reply null.
        g_dbus_connection_call(
            connection_, item_.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                p->done = true;
            },
            &pending);
        pump_until([&] { return pending.done; });
        return pending.reply;
    }

private:
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
        const gchar* service = nullptr;
        // Records the service name the tray registers; it names the peer that call later
        // addresses, and the reply is empty.
        g_variant_get(args, "(&s)", &service);
        static_cast<FakeWatcher*>(data)->item_ = service;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0, name_ = 0;
    std::string item_;
};

TEST_F(TrayTest, StatusNotifierItemTakesOverWhileAWatcherRuns) {
    test::use_session_bus();
    XembedTray xembed;
    Recorded recorded;
    auto tray = build(recorded);
    embedded(*tray);
    // With only the XEmbed tray present, the tray uses XEmbed.
    EXPECT_FALSE(tray->uses_status_notifier());

    auto watcher = std::make_unique<FakeWatcher>();
    ASSERT_TRUE(pump_until([&] { return tray->uses_status_notifier(); }));
    // A rfind starting at 0 returning 0 is a prefix test: the name must begin with the fixed part,
    // the process id and a dash.
    EXPECT_EQ(watcher->item().rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u)
        << watcher->item();
    EXPECT_FALSE(tray->icon_area().has_value()) << "the XEmbed icon must step aside";

    // The host's left click.
    GVariant* reply = watcher->call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                    g_variant_new("(ii)", 10, 10));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    ASSERT_TRUE(pump_until([&] { return !recorded.icon.empty(); }));
    EXPECT_EQ(recorded.count(TrayIconEvent::Click, TrayIconEvent::Left, TrayIconEvent::Up), 1);
    EXPECT_EQ(recorded.icon.size(), 1u);

    // The icon goes out as ARGB in network byte order.
    reply = watcher->call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"));
    ASSERT_NE(reply, nullptr);
    GVariant* pixmaps = nullptr;
    g_variant_get(reply, "(v)", &pixmaps);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size),
              (std::vector<std::uint8_t>{255, 255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 0, 255, 255, 255}));
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);
    g_variant_unref(reply);

    // The menu over dbusmenu: exactly our two items; clicking one reports its id.
    GVariant* layout = nullptr;
    // GetLayout from root id 0 with unlimited depth and no property filter is retried until the
    // menu is exported and answers.
    ASSERT_TRUE(pump_until([&] {
        layout = watcher->call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        return layout != nullptr;
    }));
    // The reply's second field is the root item; its third field holds the children, each a
    // variant wrapping id, properties and its own children.
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    std::vector<std::pair<gint32, std::string>> items;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
        gint32 id = 0;
        GVariant* props = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
        const gchar* label = "";
        g_variant_lookup(props, "label", "&s", &label);
        items.emplace_back(id, label);
        g_variant_unref(props);
        g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].second, "Open Tickwell");
    EXPECT_EQ(items[1].second, "Quit Tickwell");
    // Sends a clicked event for the second item's dbusmenu id, with an int32 0 as data and a zero
    // timestamp; the tray must map it back to the id "quit".
    reply = watcher->call("/MenuBar", "com.canonical.dbusmenu", "Event",
                          g_variant_new("(isvu)", items[1].first, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    ASSERT_TRUE(pump_until([&] { return !recorded.menu.empty(); }));
    EXPECT_EQ(recorded.menu, std::vector<std::string>{"quit"});

    // The watcher goes away: the XEmbed icon comes back.
    watcher.reset();
    EXPECT_TRUE(pump_until([&] { return !tray->uses_status_notifier() && tray->icon_area().has_value(); }, 5000ms));
}

}  // namespace
}  // namespace tickwell

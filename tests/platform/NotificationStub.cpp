// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on the session bus, answers Notify,
// GetCapabilities and GetServerInformation as a desktop's service does, and
// writes each notification to FILE as a
// line "REPLACES_ID<TAB>SUMMARY<TAB>BODY", after a first line "ready" once
// the name is its own. Ends by itself after SECONDS.
//
//   notification_stub FILE SECONDS
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "</interface></node>";

struct Stub {
    std::FILE* log = nullptr;
    GDBusNodeInfo* node = nullptr;
    GMainLoop* loop = nullptr;
    guint32 lastId = 0;
};

void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    Stub& stub = *static_cast<Stub*>(data);
    const std::string name = method;
    if (name == "Notify") {
        const gchar* app = nullptr;
        guint32 replaces = 0;
        const gchar* icon = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                      nullptr, nullptr, nullptr);
        std::fprintf(stub.log, "%u\t%s\t%s\n", replaces, summary, body);
        std::fflush(stub.log);
        const guint32 id = replaces != 0 ? replaces : ++stub.lastId;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetCapabilities") {
        const gchar* caps[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "stub", "pucklane tests", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

const GDBusInterfaceVTable kVTable = {called, nullptr, nullptr, {}};

void acquiredBus(GDBusConnection* connection, const gchar*, gpointer data) {
    Stub& stub = *static_cast<Stub*>(data);
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                      stub.node->interfaces[0], &kVTable, data, nullptr, nullptr);
}

void acquiredName(GDBusConnection*, const gchar*, gpointer data) {
    Stub& stub = *static_cast<Stub*>(data);
    std::fputs("ready\n", stub.log);
    std::fflush(stub.log);
}

void lostName(GDBusConnection*, const gchar*, gpointer data) {
    g_main_loop_quit(static_cast<Stub*>(data)->loop);
}

gboolean timeUp(gpointer data) {
    g_main_loop_quit(static_cast<Stub*>(data)->loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: notification_stub FILE SECONDS\n", stderr);
        return 2;
    }
    Stub stub;
    stub.log = std::fopen(argv[1], "w");
    if (stub.log == nullptr) return 1;
    stub.node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    stub.loop = g_main_loop_new(nullptr, FALSE);
    const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications",
                                       G_BUS_NAME_OWNER_FLAGS_NONE, acquiredBus, acquiredName,
                                       lostName, &stub, nullptr);
    g_timeout_add_seconds(static_cast<guint>(std::atoi(argv[2])), timeUp, &stub);
    g_main_loop_run(stub.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(stub.loop);
    g_dbus_node_info_unref(stub.node);
    std::fclose(stub.log);
    return 0;
}

// The desktop's buses asked with a time limit, through libdbus (the library Qt's
// own D-Bus module talks through, so addresses are read as Qt reads them). Qt
// waits for each of these answers for ever, or 25 s a call, on the main thread.
#include "ui/qt/desktop_buses.qt.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ui::qt {

namespace {

using Clock = std::chrono::steady_clock;

struct CloseConnection {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, CloseConnection>;

struct UnrefMessage {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

class Error {
public:
    Error() { dbus_error_init(&error_); }
    ~Error() { dbus_error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &error_; }

private:
    DBusError error_;
};

enum class Answer {
    Given,  // a reply
    Failed, // refused, an error, a dropped connection: said at once, Qt goes on without
    Silent, // nothing before the deadline
};

struct Reply {
    Answer answer;
    Message message;
};

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kRegistry = "org.a11y.Bus";
constexpr const char* kRegistryPath = "/org/a11y/bus";

// The session bus as libdbus finds it: the variable, or else the user's bus in
// the runtime folder. Without either it would start one of its own
// (autolaunch), which is not waited on here.
std::string SessionBusAddress() {
    const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (set != nullptr && *set != '\0')
        return set;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != ::getuid())
        return {};
    char* escaped = dbus_address_escape_value(path.c_str());
    if (escaped == nullptr)
        return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

Reply Call(DBusConnection* connection, DBusMessage* call, Clock::time_point deadline) {
    if (call == nullptr)
        return {Answer::Failed, nullptr};
    const Message owned(call);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return {Answer::Silent, nullptr};
    Error error;
    Message reply(dbus_connection_send_with_reply_and_block(connection, call,
                                                            static_cast<int>(left), error.get()));
    if (reply != nullptr)
        return {Answer::Given, std::move(reply)};
    // libdbus says "no reply" both for the time running out and for a peer
    // that hung up; only the clock tells them apart. Its own clock counts
    // whole milliseconds, so it may stop a little short of ours.
    const bool timed_out = Clock::now() + std::chrono::milliseconds(20) >= deadline;
    return {timed_out ? Answer::Silent : Answer::Failed, nullptr};
}

DBusMessage* BusCall(const char* destination, const char* path, const char* interface,
                     const char* member) {
    return dbus_message_new_method_call(destination, path, interface, member);
}

// Connects as Qt does, the connection and the bus's greeting (Hello), which
// is where a stopped bus or a socket nobody serves keeps Qt waiting.
Answer Open(const std::string& address, Clock::time_point deadline, Connection& opened) {
    Error error;
    Connection connection(dbus_connection_open_private(address.c_str(), error.get()));
    if (connection == nullptr)
        return Answer::Failed;
    // A call's own time limit starts only once the call is written, and
    // nothing is written before the bus has taken the credentials: a bus that
    // never answers them would hold the call for ever. So the greeting of
    // credentials is driven here, a step at a time, against the clock.
    while (!dbus_connection_get_is_authenticated(connection.get())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Answer::Silent;
        if (!dbus_connection_read_write(connection.get(), static_cast<int>(left)))
            return Answer::Failed; // hung up
    }
    const Reply hello =
        Call(connection.get(), BusCall(kBusName, "/org/freedesktop/DBus", kBusName, "Hello"),
             deadline);
    if (hello.answer == Answer::Given)
        opened = std::move(connection);
    return hello.answer;
}

bool BooleanArgument(DBusMessage* reply) {
    dbus_bool_t value = FALSE;
    Error error;
    return dbus_message_get_args(reply, error.get(), DBUS_TYPE_BOOLEAN, &value,
                                 DBUS_TYPE_INVALID) &&
           value;
}

bool BooleanInVariant(DBusMessage* reply) {
    DBusMessageIter argument;
    DBusMessageIter inside;
    if (!dbus_message_iter_init(reply, &argument) ||
        dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_VARIANT)
        return false;
    dbus_message_iter_recurse(&argument, &inside);
    if (dbus_message_iter_get_arg_type(&inside) != DBUS_TYPE_BOOLEAN)
        return false;
    dbus_bool_t value = FALSE;
    dbus_message_iter_get_basic(&inside, &value);
    return value;
}

std::string StringArgument(DBusMessage* reply) {
    const char* value = nullptr;
    Error error;
    if (!dbus_message_get_args(reply, error.get(), DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID) ||
        value == nullptr)
        return {};
    return value;
}

DBusMessage* WithArguments(DBusMessage* call, const char* first, const char* second = nullptr) {
    if (call == nullptr)
        return nullptr;
    const bool added =
        second == nullptr
            ? dbus_message_append_args(call, DBUS_TYPE_STRING, &first, DBUS_TYPE_INVALID)
            : dbus_message_append_args(call, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING, &second,
                                       DBUS_TYPE_INVALID);
    if (!added) {
        dbus_message_unref(call);
        return nullptr;
    }
    return call;
}

std::string Quoted(const std::string& address) {
    return "\"" + address + "\"";
}

SilentBus AccessibilityBus(const std::string& address, Clock::time_point deadline) {
    Connection connection;
    switch (Open(address, deadline, connection)) {
    case Answer::Given:
        return {"", false, false, address};
    case Answer::Failed:
        return {};
    case Answer::Silent:
        break;
    }
    return {"the accessibility bus " + Quoted(address), false, true, ""};
}

// With the session bus answering: what the bridge asks the registry there.
SilentBus Registry(DBusConnection* bus, const std::string& session, Clock::time_point deadline) {
    const SilentBus session_silent{"the session bus " + Quoted(session), true, true, ""};
    const SilentBus registry_silent{
        std::string("the accessibility registry (") + kRegistry + ") on the session bus", false,
        true, ""};
    const Reply owned = Call(bus,
                             WithArguments(BusCall(kBusName, "/org/freedesktop/DBus", kBusName,
                                                   "NameHasOwner"),
                                           kRegistry),
                             deadline);
    if (owned.answer == Answer::Silent)
        return session_silent;
    if (owned.answer != Answer::Given || !BooleanArgument(owned.message.get()))
        return {};
    // Qt's own switch, then what a screen reader sets.
    bool on = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr;
    for (const char* property : {"ScreenReaderEnabled", "IsEnabled"}) {
        if (on)
            break;
        const Reply value =
            Call(bus,
                 WithArguments(BusCall(kRegistry, kRegistryPath, "org.freedesktop.DBus.Properties",
                                       "Get"),
                               "org.a11y.Status", property),
                 deadline);
        if (value.answer == Answer::Silent)
            return registry_silent;
        on = value.answer == Answer::Given && BooleanInVariant(value.message.get());
    }
    if (!on)
        return {};
    const Reply address =
        Call(bus, BusCall(kRegistry, kRegistryPath, kRegistry, "GetAddress"), deadline);
    if (address.answer == Answer::Silent)
        return registry_silent;
    if (address.answer != Answer::Given)
        return {};
    const std::string named = StringArgument(address.message.get());
    return named.empty() ? SilentBus{} : AccessibilityBus(named, deadline);
}

} // namespace

SilentBus FindSilentBus(Clock::time_point deadline) {
    const std::string session = SessionBusAddress();
    Connection bus;
    const Answer greeted = session.empty() ? Answer::Failed : Open(session, deadline, bus);
    const char* named = std::getenv("AT_SPI_BUS_ADDRESS");
    if (named != nullptr && *named != '\0') {
        // The bridge goes straight there and leaves the session bus alone.
        SilentBus silent = AccessibilityBus(named, deadline);
        if (greeted == Answer::Silent)
            return {"the session bus " + Quoted(session), true, !silent.name.empty(),
                    silent.answering};
        return silent;
    }
    if (greeted == Answer::Silent)
        return {"the session bus " + Quoted(session), true, true, ""};
    if (greeted != Answer::Given)
        return {};
    return Registry(bus.get(), session, deadline);
}

} // namespace ui::qt

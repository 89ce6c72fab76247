/*
 * Reads which window manager runs through xcb and, under Openbox only, replaces the window's EWMH
 * type. Each helper sends one request, waits for its reply and frees it through Reply; atoms are
 * interned anew on every call.
 */
#include "ui/FrameButtons.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tamsel {

namespace {

// xcb allocates replies with malloc, so they go back through free.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // only_if_exists 0 creates an atom the server lacks; a failed request gives a null reply and
    // so XCB_ATOM_NONE.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The value of `property` of `window`: its bytes, empty when it is not there.
std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
    // Asks for at most 256 32-bit units, 1024 bytes, from offset 0; a longer value comes back cut.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr));
    if (!reply) return {};
    const auto length = static_cast<size_t>(xcb_get_property_value_length(reply.get()));
    return {static_cast<const char*>(xcb_get_property_value(reply.get())), length};
}

// The name that the running window manager gives itself (EWMH), empty when none says.
std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root) {
    const std::string check =
        Property(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    // Anything but exactly one window id, an absent property included, means no EWMH manager
    // answers.
    if (check.size() != sizeof(xcb_window_t)) return {};
    xcb_window_t manager = XCB_WINDOW_NONE;
    std::memcpy(&manager, check.data(), sizeof manager);
    return Property(connection, manager, Atom(connection, "_NET_WM_NAME"),
                    Atom(connection, "UTF8_STRING"));
}

}  // namespace

void KeepOnlyTheCloseButton(QWidget& window) {
    // Qt's offscreen platform answers as X11 too, without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    // winId creates the native window when there is none yet, so the type is set before the window
    // is shown.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    // The name must match "Openbox" exactly, case included.
    if (!tree || WindowManagerName(connection, tree->root) != "Openbox") return;
    const std::array<xcb_atom_t, 2> types = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                             Atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")};
    // Replace mode, 32-bit format, two atoms in order of preference.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(types.size()), types.data());
    // Flushed at once: no later reply here pushes the request out.
    xcb_flush(connection);
}

}  // namespace tamsel

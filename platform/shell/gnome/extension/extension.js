// Lists the desktop's windows (with their process, minimised state and place) and activates one,
// over D-Bus: GNOME Shell gives programs no window list of its own, and Tarvex Plus needs one to
// bring a running program forward instead of starting it again.
'use strict';

const { Gio, Meta } = imports.gi;
const Main = imports.ui.main;

const BUS_NAME = 'org.tarvex.WindowList';
const OBJECT_PATH = '/org/tarvex/WindowList';
const INTERFACE = `<node>
  <interface name="org.tarvex.WindowList1">
    <!-- Normal windows and dialogs, topmost first: id, process (0 unknown), minimised, client area. -->
    <method name="List">
      <arg type="a(tubiiii)" direction="out" name="windows"/>
    </method>
    <!-- The window that has the keyboard; 0 for none. -->
    <method name="ActiveWindow">
      <arg type="t" direction="out" name="window"/>
    </method>
    <!-- Un-minimises, raises and focuses the window; false when there is none with the id. -->
    <method name="Activate">
      <arg type="t" direction="in" name="window"/>
      <arg type="b" direction="out" name="activated"/>
    </method>
  </interface>
</node>`;

// The windows a user switches between: normal ones and dialogs, as on other desktops.
const LISTED_TYPES = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG];

function topLevelWindows() {
    const windows = global.get_window_actors()
        .map(actor => actor.meta_window)
        .filter(window => window && !window.is_override_redirect() && !window.is_skip_taskbar() &&
            LISTED_TYPES.includes(window.get_window_type()));
    return global.display.sort_windows_by_stacking(windows).reverse();
}

class WindowList {
    List() {
        return topLevelWindows().map(window => {
            const client = window.frame_rect_to_client_rect(window.get_frame_rect());
            const pid = window.get_pid();
            return [window.get_id(), pid > 0 ? pid : 0, window.minimized, client.x, client.y, client.width,
                client.height];
        });
    }

    ActiveWindow() {
        const focused = global.display.focus_window;
        return focused ? focused.get_id() : 0;
    }

    Activate(id) {
        const window = topLevelWindows().find(candidate => candidate.get_id() === id);
        if (!window)
            return false;
        // A request over the bus comes with no event, and so with no time of its own: the
        // display's time now lets the activation win over the window that has the keyboard.
        Main.activateWindow(window, global.display.get_current_time_roundtrip());
        return true;
    }
}

class Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, new WindowList());
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
            null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
    }
}

function init() {
    return new Extension();
}

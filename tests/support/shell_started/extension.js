// The tests' desktop is ready once GNOME Shell has started and left the overview it starts in,
// which would keep the keyboard from every window.
'use strict';

const { Gio } = imports.gi;
const Main = imports.ui.main;

class Extension {
    enable() {
        const ready = () => {
            Main.overview.hide();
            const owned = () => {
                this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.tarvex.tests.ShellStarted',
                    Gio.BusNameOwnerFlags.NONE, null, null);
            };
            if (Main.overview.visible)
                Main.overview.connectObject('hidden', owned, this);
            else
                owned();
        };
        if (Main.layoutManager._startingUp)
            Main.layoutManager.connectObject('startup-complete', ready, this);
        else
            ready();
    }

    disable() {
        Main.layoutManager.disconnectObject(this);
        Main.overview.disconnectObject(this);
        if (this._name)
            Gio.bus_unown_name(this._name);
    }
}

function init() {
    return new Extension();
}

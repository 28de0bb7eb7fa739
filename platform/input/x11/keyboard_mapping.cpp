/*
 * Answers key lookups from a local copy of the server's keycode table. The copy is empty until the
 * first reload(); after markStale() the next lookup by virtual key or keycode reads it again,
 * while keysym() reads the copy as it is. Typing looks in the cache, then in the layout, and last
 * rebinds a spare keycode. Binding and restoring change the server, the copy and the cache
 * together, so that the three agree. The flags from setHeld() keep a pressed spare from changing
 * its meaning before it is released.
 */
#include "platform/input/x11/keyboard_mapping.h"

#include "platform/input/virtual_keys.h"

#include <X11/keysym.h>

#include <algorithm>

namespace tarv::x11 {

namespace {
constexpr std::size_t kMaxSpares = 16;
}

void KeyboardMapping::reload() {
    m_stale = false;
    XDisplayKeycodes(m_display, &m_minKeycode, &m_maxKeycode);
    int count = m_maxKeycode - m_minKeycode + 1;
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(m_display, static_cast<KeyCode>(m_minKeycode), count, &perKeycode);
    // One row per keycode, one column per level: keycodes 8 to 255 with 7 columns make 248 * 7 =
    // 1736 entries.
    m_keysyms.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(perKeycode), 0);
    // With 0 columns keysym() answers NoSymbol for every keycode, so a failed read leaves no old
    // keysyms behind.
    m_perKeycode = syms ? perKeycode : 0;
    if (syms) {
        for (std::size_t i = 0; i < m_keysyms.size(); ++i)
            m_keysyms[i] = static_cast<KeysymValue>(syms[i]);
        XFree(syms);
    }
    // A cached keycode may carry something else now. Bound spares are found again by the scan in
    // keycodeForTyping().
    m_typingCache.fill(0);
    // Keep the spares we own; find new ones among keycodes that carry nothing.
    std::vector<Spare> spares;
    // A bound spare no longer looks empty, so the search below would miss it and it would never be
    // unbound. Unbound ones are dropped and must prove empty again.
    for (const Spare& spare : m_spares) {
        if (spare.virtualKey != 0)
            spares.push_back(spare);
    }
    for (int keycode = m_maxKeycode; keycode >= m_minKeycode && spares.size() < kMaxSpares; --keycode) {
        bool empty = true;
        // One keysym in any column is enough to rule the keycode out.
        for (int column = 0; column < m_perKeycode && empty; ++column)
            empty = keysym(static_cast<std::uint8_t>(keycode), column) == NoSymbol;
        // A kept spare can look empty if its keysyms were cleared on the server; it must not be
        // listed twice.
        bool known = std::any_of(spares.begin(), spares.end(),
                                 [keycode](const Spare& s) { return s.keycode == keycode; });
        if (empty && !known)
            spares.push_back(Spare{static_cast<std::uint8_t>(keycode)});
    }
    m_spares = std::move(spares);
}

KeysymValue KeyboardMapping::keysym(std::uint8_t keycode, int column) const {
    // Callers may ask for columns the server does not have, such as the second group of a
    // two-column mapping.
    if (keycode < m_minKeycode || keycode > m_maxKeycode || column < 0 || column >= m_perKeycode)
        return NoSymbol;
    return m_keysyms[static_cast<std::size_t>(keycode - m_minKeycode) *
                         static_cast<std::size_t>(m_perKeycode) +
                     static_cast<std::size_t>(column)];
}

std::uint8_t KeyboardMapping::virtualKeyForKeycode(std::uint8_t keycode, int group) {
    reloadIfStale();
    // Each group takes two columns: group 0 starts at column 0, group 1 at column 2. Higher groups
    // are treated as group 1.
    int base = 2 * std::clamp(group, 0, 1);
    KeysymValue first = keysym(keycode, base);
    if (first == NoSymbol)
        first = keysym(keycode, 0);
    if (std::uint8_t vk = virtualKeyForKeysym(first))
        return vk;
    // The French digit row carries the digits on its second level.
    KeysymValue second = keysym(keycode, base + 1);
    // For a key with XK_ampersand and XK_1 the first level gives 0, as the ampersand is only a
    // shifted character in the table, and this level gives '1'.
    if (second != NoSymbol) {
        if (std::uint8_t vk = virtualKeyForKeysym(second))
            return vk;
    }
    return virtualKeyForKeycodePosition(keycode);
}

std::optional<std::uint8_t> KeyboardMapping::keycodeOfRecordedKey(std::uint8_t virtualKey,
                                                                  std::uint8_t scanCode) {
    // Added as int, so scan codes above 247 are refused below instead of wrapping round to a low
    // keycode.
    int keycode = scanCode + 8;
    if (scanCode == 0 || keycode > 255)
        return std::nullopt;
    reloadIfStale();
    if (keycode < m_minKeycode || keycode > m_maxKeycode)
        return std::nullopt;
    auto code = static_cast<std::uint8_t>(keycode);
    // The group used while recording is not known here, so a match in either is enough. Scan code
    // 30 is keycode 38: it passes for 'A' on a US layout, but not where that key carries XK_q.
    for (int group : {0, 1}) {
        if (virtualKeyForKeycode(code, group) == virtualKey)
            return code;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> KeyboardMapping::keycodesOfVirtualKey(std::uint8_t virtualKey) {
    reloadIfStale();
    std::vector<std::uint8_t> keycodes;
    for (int keycode = m_minKeycode; keycode <= m_maxKeycode; ++keycode) {
        KeysymValue first = keysym(static_cast<std::uint8_t>(keycode), 0);
        // Alternatives count as well: VK_RETURN finds both the main and the keypad Enter key.
        if (first != NoSymbol && virtualKeyForKeysym(first) == virtualKey)
            keycodes.push_back(static_cast<std::uint8_t>(keycode));
    }
    return keycodes;
}

std::optional<std::uint8_t> KeyboardMapping::keycodeForTyping(std::uint8_t virtualKey) {
    reloadIfStale();
    std::int16_t cached = m_typingCache[virtualKey];
    if (cached > 0) {
        // A cache hit must also count as a use, or a spare typed constantly would look oldest and
        // be rebound first.
        for (Spare& spare : m_spares) {
            if (spare.keycode == cached - 1)
                spare.lastUse = ++m_useCounter;
        }
        return static_cast<std::uint8_t>(cached - 1);
    }
    if (cached < 0)
        return std::nullopt;
    KeysymPair keysyms = keysymsForVirtualKey(virtualKey);
    if (keysyms.unshifted == 0) {
        // Remembered until the next reload(), which clears the cache.
        m_typingCache[virtualKey] = -1;
        return std::nullopt;
    }
    for (int keycode = m_minKeycode; keycode <= m_maxKeycode; ++keycode) {
        auto code = static_cast<std::uint8_t>(keycode);
        // Both levels must match: a key with XK_2 and XK_quotedbl is passed over for '2', which
        // needs XK_at with Shift.
        if (keysym(code, 0) == keysyms.unshifted &&
            (keysyms.shifted == 0 || keysym(code, 1) == keysyms.shifted)) {
            m_typingCache[virtualKey] = static_cast<std::int16_t>(keycode + 1);
            return code;
        }
    }
    // A spare key bound to a level shift would be in no modifier's map and shift nothing.
    if (virtualKey == VK_RMENU) {
        m_typingCache[virtualKey] = -1;
        return std::nullopt;
    }
    // The least recently used spare that is not held down.
    Spare* best = nullptr;
    for (Spare& spare : m_spares) {
        if (m_held[spare.keycode])
            continue;
        if (!best || spare.lastUse < best->lastUse)
            best = &spare;
    }
    // Not cached, because a later call can succeed once a spare is released.
    if (!best)
        return std::nullopt;
    bind(*best, virtualKey, keysyms);
    return best->keycode;
}

void KeyboardMapping::bind(Spare& spare, std::uint8_t virtualKey, KeysymPair keysyms) {
    // Otherwise the virtual key that loses this spare would still be sent to it and type the new
    // keysym.
    if (spare.virtualKey != 0)
        m_typingCache[spare.virtualKey] = 0;
    // A key without a shifted keysym gets the same one twice, so Shift does not change what it
    // types.
    KeySym syms[2] = {keysyms.unshifted, keysyms.shifted ? keysyms.shifted : keysyms.unshifted};
    XChangeKeyboardMapping(m_display, spare.keycode, 2, syms, 1);
    spare.virtualKey = virtualKey;
    spare.lastUse = ++m_useCounter;
    m_typingCache[virtualKey] = static_cast<std::int16_t>(spare.keycode + 1);
    if (m_perKeycode >= 2) {
        std::size_t at =
            static_cast<std::size_t>(spare.keycode - m_minKeycode) * static_cast<std::size_t>(m_perKeycode);
        // Clears the whole row first, so no column keeps a keysym from before the binding.
        std::fill_n(m_keysyms.begin() + static_cast<std::ptrdiff_t>(at), m_perKeycode, NoSymbol);
        m_keysyms[at] = static_cast<KeysymValue>(syms[0]);
        m_keysyms[at + 1] = static_cast<KeysymValue>(syms[1]);
    }
}

void KeyboardMapping::restoreSpares() {
    for (Spare& spare : m_spares) {
        // Held spares stay bound, so another call is needed after their release; hasBoundSpares()
        // tells whether any are left.
        if (spare.virtualKey == 0 || m_held[spare.keycode])
            continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_display, spare.keycode, 2, none, 1);
        // Sends the next keycodeForTyping() back to searching instead of to a keycode that now
        // types nothing.
        m_typingCache[spare.virtualKey] = 0;
        spare.virtualKey = 0;
        if (m_perKeycode > 0) {
            std::size_t at = static_cast<std::size_t>(spare.keycode - m_minKeycode) *
                             static_cast<std::size_t>(m_perKeycode);
            std::fill_n(m_keysyms.begin() + static_cast<std::ptrdiff_t>(at), m_perKeycode, NoSymbol);
        }
    }
}

bool KeyboardMapping::hasBoundSpares() const {
    return std::any_of(m_spares.begin(), m_spares.end(), [](const Spare& s) { return s.virtualKey != 0; });
}

void KeyboardMapping::setHeld(std::uint8_t keycode, bool held) {
    // reload() leaves these flags alone, so a keycode counts as held until the caller reports its
    // release.
    m_held[keycode] = held;
}

} // namespace tarv::x11

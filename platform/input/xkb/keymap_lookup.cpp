/*
 * Finds which key of a compiled xkbcommon keymap plays a recorded key, and keeps a keyboard's
 * state over presses. The two factories compile the keymap and hand it to the private constructor,
 * which works out once which modifiers Shift, AltGr and the level-five key set. keyFor tries the
 * recorded key first, then searches by US character, then falls back on key positions. Keycodes
 * cross the public interface as evdev numbers, and 8 is added before xkbcommon sees them. The
 * state given to keyFor has to belong to the same keymap.
 */
#include "platform/input/xkb/keymap_lookup.h"

#include "platform/input/virtual_keys.h"
#include "platform/input/x11/key_table.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace tarv::xkb {

namespace {

// xkbcommon numbers keys as the X server does: the evdev keycode plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

// The keysyms from Shift_L to Hyper_R are contiguous and take in Control, Caps Lock, Meta, Alt and
// Super; the level-three, level-five and Mode_switch keysyms lie outside that range, so they are
// named one by one.
bool isModifierKeysym(xkb_keysym_t keysym) {
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) || keysym == XKB_KEY_ISO_Level3_Shift ||
           keysym == XKB_KEY_ISO_Level5_Shift || keysym == XKB_KEY_Mode_switch;
}

bool isModifierKey(std::uint8_t virtualKey) {
    return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU ||
           virtualKey == VK_RMENU;
}

xkb_keysym_t firstKeysym(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t layout,
                         xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

} // namespace

Result<std::unique_ptr<Keymap>> Keymap::fromText(std::string_view text) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return Error::withMessage("the keyboard library xkbcommon could not start");
    // The compositor's text may end in a NUL byte; xkbcommon wants the text without it.
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context, text.data(), text.size(),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return Error::withMessage("the keymap of the keyboard could not be read");
    }
    // The constructor is private, so make_unique cannot reach it. From here the Keymap owns both
    // references and its destructor drops them; the failure path above had to drop the context
    // itself.
    return std::unique_ptr<Keymap>(new Keymap(context, keymap));
}

Result<std::unique_ptr<Keymap>> Keymap::fromNames(const KeymapNames& names) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return Error::withMessage("the keyboard library xkbcommon could not start");
    xkb_rule_names rules{};
    rules.rules = "evdev";
    rules.model = "pc105";
    rules.layout = names.layout.c_str();
    rules.variant = names.variant.c_str();
    rules.options = names.options.c_str();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return Error::withMessage("the keyboard layout \"" + names.layout + "\" is not known");
    }
    return std::unique_ptr<Keymap>(new Keymap(context, keymap));
}

Keymap::Keymap(xkb_context* context, xkb_keymap* keymap) : m_context(context), m_keymap(keymap) {
    // These searches read m_keymap, which the initialiser list has set already. A mask stays 0
    // when the first layout has no key with that keysym.
    m_shift = modifiersOfKeysymKey(XKB_KEY_Shift_L);
    m_levelThree = modifiersOfKeysymKey(XKB_KEY_ISO_Level3_Shift);
    m_levelFive = modifiersOfKeysymKey(XKB_KEY_ISO_Level5_Shift);
}

Keymap::~Keymap() {
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::string Keymap::text() const {
    char* text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return {};
    // xkbcommon allocates the string with malloc and leaves it to the caller, so it is copied and
    // then freed.
    std::string copy(text);
    std::free(text);
    return copy;
}

bool Keymap::isKeyboardLayout() const {
    // A typing area has some 48 keys with characters; a keymap of a few typed characters does not.
    constexpr int kTypingKeys = 40;
    int keys = 0;
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(m_keymap);
         keycode <= xkb_keymap_max_keycode(m_keymap); ++keycode) {
        // Only the first level of the first layout counts, and Return or Shift count like letters:
        // 40 such keys pass, 39 do not.
        if (xkb_keymap_num_layouts_for_key(m_keymap, keycode) > 0 &&
            firstKeysym(m_keymap, keycode, 0, 0) != XKB_KEY_NoSymbol)
            ++keys;
    }
    return keys >= kTypingKeys;
}

// What a key that carries the keysym on its first level sets when it goes down.
ModifierMask Keymap::modifiersOfKeysymKey(std::uint32_t keysym) const {
    ModifierMask ignored = 0;
    std::optional<std::uint32_t> keycode = keycodeWithKeysym(keysym, 0, &ignored);
    if (!keycode)
        return 0;
    // A fresh state has nothing down, so the modifiers read after this one press come from this
    // key alone.
    xkb_state* state = xkb_state_new(m_keymap);
    if (!state)
        return 0;
    xkb_state_update_key(state, *keycode + kEvdevOffset, XKB_KEY_DOWN);
    ModifierMask mask = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(state);
    return mask;
}

// The key whose lowest level carries the keysym, the lowest keycode among equals.
std::optional<std::uint32_t> Keymap::keycodeWithKeysym(std::uint32_t keysym, std::uint32_t layout,
                                                       ModifierMask* levelModifiers) const {
    std::optional<std::uint32_t> best;
    xkb_level_index_t bestLevel = 0;
    const xkb_keycode_t min = xkb_keymap_min_keycode(m_keymap);
    const xkb_keycode_t max = xkb_keymap_max_keycode(m_keymap);
    // Starting at 8 or above keeps keycode - 8 from wrapping below zero.
    for (xkb_keycode_t keycode = std::max<xkb_keycode_t>(min, kEvdevOffset); keycode <= max; ++keycode) {
        if (layout >= xkb_keymap_num_layouts_for_key(m_keymap, keycode))
            continue;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, keycode, layout);
        // Once a match is known, only levels below it are looked at, so a later key must beat it
        // strictly. If keycode 12 matches on level 1, keycode 30 is tested on level 0 alone; a
        // second match on level 1 does not replace the first.
        for (xkb_level_index_t level = 0; level < levels && (!best || level < bestLevel); ++level) {
            const xkb_keysym_t* syms = nullptr;
            int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, layout, level, &syms);
            if (count != 1 || syms[0] != keysym)
                continue;
            xkb_mod_mask_t masks[4] = {};
            std::size_t found = xkb_keymap_key_get_mods_for_level(m_keymap, keycode, layout, level, masks, 4);
            if (found == 0)
                continue;
            // The mask with the fewest modifiers: Shift rather than Shift with Num Lock.
            xkb_mod_mask_t fewest = masks[0];
            // Masks 0x11 and 0x01 have two bits and one, so 0x01 wins; on a tie the earlier mask
            // stays.
            for (std::size_t i = 1; i < found; ++i) {
                if (__builtin_popcount(masks[i]) < __builtin_popcount(fewest))
                    fewest = masks[i];
            }
            best = keycode - kEvdevOffset;
            bestLevel = level;
            *levelModifiers = fewest;
            break;
        }
    }
    return best;
}

// The virtual key that recording gives the key: its first level's keysym, else its second's
// (the French digit row), else the US key at its position.
std::uint8_t Keymap::virtualKeyAt(std::uint32_t xkbKeycode, std::uint32_t layout) const {
    if (std::uint8_t vk = x11::virtualKeyForKeysym(firstKeysym(m_keymap, xkbKeycode, layout, 0)))
        return vk;
    if (std::uint8_t vk = x11::virtualKeyForKeysym(firstKeysym(m_keymap, xkbKeycode, layout, 1)))
        return vk;
    // The position table takes a byte; the test keeps a larger keycode from being cut down to
    // another key's number, as 264 would become 8.
    return xkbKeycode <= 255 ? x11::virtualKeyForKeycodePosition(static_cast<std::uint8_t>(xkbKeycode)) : 0;
}

std::optional<KeyChoice> Keymap::keyFor(std::uint8_t virtualKey, std::uint8_t scanCode,
                                        xkb_state* state) const {
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    // Locked modifiers such as Caps Lock are not counted as held, so they neither choose the
    // shifted character nor enter the returned mask.
    const ModifierMask held = xkb_state_serialize_mods(
        state, static_cast<xkb_state_component>(XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED));
    const std::uint32_t recorded = scanCode + kEvdevOffset;
    // Scan code 16, for example, is xkb keycode 24. Scan code 0 means none was recorded, and a key
    // without the current layout has no levels to compare.
    const bool recordedKeyExists = scanCode != 0 && recorded <= xkb_keymap_max_keycode(m_keymap) &&
                                   xkb_keymap_num_layouts_for_key(m_keymap, recorded) > layout;
    if (recordedKeyExists) {
        if (virtualKeyAt(recorded, layout) == virtualKey)
            return KeyChoice{scanCode, std::nullopt};
        // AltGr and the other modifier keys play as the key that was pressed: under the
        // recording layout that is AltGr again, and the characters after it come out right.
        if (isModifierKey(virtualKey) && isModifierKeysym(firstKeysym(m_keymap, recorded, layout, 0)))
            return KeyChoice{scanCode, std::nullopt};
    }
    const x11::KeysymPair us = x11::keysymsForVirtualKey(virtualKey);
    const bool levelThreeHeld = m_levelThree != 0 && (held & m_levelThree) != 0;
    // An AltGr character differs from layout to layout; the key pressed is what is known.
    if (!levelThreeHeld && us.unshifted != 0) {
        const bool shiftHeld = (held & m_shift) != 0;
        // A virtual key without a shifted US character is searched for by its unshifted keysym,
        // whether Shift is held or not.
        const std::uint32_t wanted = us.shifted != 0 && shiftHeld ? us.shifted : us.unshifted;
        ModifierMask levelModifiers = 0;
        if (std::optional<std::uint32_t> keycode = keycodeWithKeysym(wanted, layout, &levelModifiers)) {
            // Keys without a shifted character keep the played modifiers: Shift+Tab stays.
            if (us.shifted == 0 && levelModifiers == 0)
                return KeyChoice{*keycode, std::nullopt};
            const ModifierMask levelChoosing = m_shift | m_levelThree | m_levelFive;
            // Shift and the level modifiers are replaced, the rest kept. With Shift 0x01 and
            // Control 0x04 down, held is 0x05: a level that needs nothing gives 0x04, one that
            // needs Shift gives 0x05 again.
            return KeyChoice{*keycode, (held & ~levelChoosing) | levelModifiers};
        }
    }
    if (recordedKeyExists)
        return KeyChoice{scanCode, std::nullopt};
    // With no usable recorded key, the first key at a US position for this virtual key is taken;
    // the loop ends at 255 because the position table takes a byte.
    for (std::uint32_t keycode = kEvdevOffset; keycode <= 255; ++keycode) {
        if (x11::virtualKeyForKeycodePosition(static_cast<std::uint8_t>(keycode)) == virtualKey &&
            xkb_keymap_num_layouts_for_key(m_keymap, keycode) > layout)
            return KeyChoice{keycode - kEvdevOffset, std::nullopt};
    }
    return std::nullopt;
}

KeyboardState::KeyboardState(const Keymap& keymap) : m_state(xkb_state_new(keymap.keymap())) {}

KeyboardState::~KeyboardState() {
    xkb_state_unref(m_state);
}

// True only when the effective modifiers or layout change: a letter gives false, and so does a
// second Shift while the first is down.
bool KeyboardState::press(std::uint32_t keycode) {
    constexpr int changes = XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE;
    return (xkb_state_update_key(m_state, keycode + kEvdevOffset, XKB_KEY_DOWN) & changes) != 0;
}

// Letting go one of two held Shift keys leaves the modifier set, so this gives false until the
// second goes up.
bool KeyboardState::release(std::uint32_t keycode) {
    constexpr int changes = XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE;
    return (xkb_state_update_key(m_state, keycode + kEvdevOffset, XKB_KEY_UP) & changes) != 0;
}

KeyboardState::Serialized KeyboardState::serialized() const {
    return Serialized{xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                      xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                      xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                      xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE)};
}

} // namespace tarv::xkb

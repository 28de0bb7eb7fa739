// The macro store: 16 client entries, each with a 256-byte store header and a row of macro slots
// that hold XGLOBAL handles. Client numbers and macro numbers are 1-based at the exports; the
// internal functions below take 0-based indices and refuse any index out of range.
#pragma once

#include "platform/core/memory.h"
#include "platform/core/types.h"
#include "recorder/store/xglobal_memory.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tarv::rec {

inline constexpr std::uint16_t kLibraryVersion = 263;

class MacroStore {
  public:
    static constexpr int kClientCount = 16;
    static constexpr std::size_t kHeaderSize = 256;
    static constexpr std::size_t kVersionOffset = 6;
    static constexpr std::size_t kCapacityOffset = 8;
    static constexpr std::uint16_t kGrowthStep = 4;
    using Header = std::array<std::uint8_t, kHeaderSize>;

    explicit MacroStore(XGlobalMemory& memory) : m_memory(memory) {}
    ~MacroStore();
    MacroStore(const MacroStore&) = delete;
    MacroStore& operator=(const MacroStore&) = delete;

    // The exported operations, with 1-based numbers.
    std::uint16_t logOn(std::uint16_t count, Hwnd window);
    void freeMacro(std::uint16_t client, std::uint16_t macro);
    void freeMacros(std::uint16_t client);
    std::uint32_t macroCount(std::uint16_t client) const;
    std::uint16_t copyMacro(std::uint16_t sourceClient, std::uint16_t sourceMacro,
                            std::uint16_t destinationClient);

    // The window the library posts its requests and reports to; 0 until the first log-on.
    Hwnd mainWindow() const { return m_mainWindow; }
    void setMainWindow(Hwnd window) { m_mainWindow = window; }

    // Client index (0..15) of a client number, when that client is logged on.
    static std::optional<int> clientIndex(std::uint16_t client);
    bool isLoggedOn(int clientIndex) const;

    // First slot whose handle is 0, growing the row by four slots when none is; -1 when the row
    // cannot grow or the client is not logged on. The slot is not marked: store a handle in it.
    int firstFreeSlot(int clientIndex);
    // The handle in a slot; 0 for an empty slot or any index out of range.
    XHandle slot(int clientIndex, int slotIndex) const;
    // Stores a handle without freeing what the slot held; false when out of range.
    bool setSlot(int clientIndex, int slotIndex, XHandle handle);
    // Frees the macro in the slot and empties it.
    void freeSlot(int clientIndex, int slotIndex);
    // Locks the macro in a slot; nullptr when the slot is empty or out of range. Unlock once.
    void* lockMacro(int clientIndex, int slotIndex);
    void unlockMacro(int clientIndex, int slotIndex);

    std::uint16_t capacity(int clientIndex) const;
    // Grows the slot row to the given capacity with empty slots; false (nothing changed) on failure.
    bool growRow(int clientIndex, std::uint16_t capacity);
    std::uint16_t version(int clientIndex) const;
    void setVersion(int clientIndex, std::uint16_t version);
    // The header as the macro file stores it. Writing capacity through it is the caller's to keep
    // in step with the row.
    Header& header(int clientIndex) { return m_entries[static_cast<std::size_t>(clientIndex)].header; }
    const Header& header(int clientIndex) const {
        return m_entries[static_cast<std::size_t>(clientIndex)].header;
    }

    XGlobalMemory& memory() { return m_memory; }

  private:
    struct ClientEntry {
        std::uint16_t inUse = 0;
        MemHandle row = 0;
        XHandle* slots = nullptr; // the row, kept locked while the entry is in use
        Header header{};
    };

    bool validSlot(int clientIndex, int slotIndex) const;
    void setCapacity(int clientIndex, std::uint16_t capacity);
    ClientEntry& entry(int clientIndex) { return m_entries[static_cast<std::size_t>(clientIndex)]; }
    const ClientEntry& entry(int clientIndex) const {
        return m_entries[static_cast<std::size_t>(clientIndex)];
    }

    XGlobalMemory& m_memory;
    std::array<ClientEntry, kClientCount> m_entries{};
    Hwnd m_mainWindow = 0;
};

// The library's one store, on xglobal(), kept until the process ends.
MacroStore& macroStore();

} // namespace tarv::rec

// The FUnknown trio shared by every interface of a multi-interface record,
// and the one map per record that says which interface answers which
// identifier. The record starts with one table pointer per interface; an
// operation called through the interface whose table pointer is the record's
// Slot-th pointer steps back Slot pointers to the record. All interfaces share
// the record's one reference count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "vst3/abi/base.h"

// The slot of the table-pointer member at `offset` in its record.
constexpr int slotAt(size_t offset) { return static_cast<int>(offset / sizeof(void*)); }

// One identifier a record answers, the slot of the table pointer that
// answers it, and whether the factory hands that interface out at creation
// (a query answers it either way). A record's map serves both.
struct InterfaceEntry {
    const StoredUid* iid;
    int slot;
    bool atCreation = true;
};

// The slot that answers iid, or -1 when the record offers no such interface
// (at creation: none it hands out then).
template <size_t N>
int interfaceSlot(const InterfaceEntry (&map)[N], const char* iid, bool creating = false)
{
    for (const InterfaceEntry& entry : map)
        if (uidEquals(iid, *entry.iid) && (entry.atCreation || !creating))
            return entry.slot;
    return -1;
}

template <typename Record, int Slot>
Record* recordFromInterface(void* self)
{
    return reinterpret_cast<Record*>(static_cast<void**>(self) - Slot);
}

// A record's one query routine: the interface of the map that answers iid,
// with one more reference, or null and kNoInterface. A null iid or result
// pointer is refused. No allocation.
template <typename Record, size_t N>
tresult queryRecordInterface(Record* record, const InterfaceEntry (&map)[N], const TUID iid, void** obj)
{
    if (iid == nullptr || obj == nullptr)
        return kInvalidArgument;
    const int slot = interfaceSlot(map, iid);
    *obj = slot < 0 ? nullptr : reinterpret_cast<void**>(record) + slot;
    if (slot < 0)
        return kNoInterface;
    record->refCount.fetch_add(1, std::memory_order_relaxed);
    return kResultOk;
}

// The FUnknown part of the interface whose table pointer is the record's
// Slot-th: each entry steps back to the record. Query is the record's one
// query routine; Destroy runs once, at the last release, before the record's
// memory goes back to the heap.
template <typename Record, int Slot, tresult (*Query)(Record*, const TUID, void**), void (*Destroy)(Record*)>
struct SharedUnknown {
    static tresult queryInterface(void* self, const TUID iid, void** obj)
    {
        return Query(recordFromInterface<Record, Slot>(self), iid, obj);
    }
    // A host may take and drop references on several threads, so the count
    // is atomic; the last release frees the record, after every other
    // thread's last use of it (acquire-release).
    static uint32_t addRef(void* self)
    {
        return recordFromInterface<Record, Slot>(self)->refCount.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    static uint32_t release(void* self)
    {
        Record* record = recordFromInterface<Record, Slot>(self);
        const uint32_t count = record->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) {
            Destroy(record);
            std::free(record);
        }
        return count;
    }
};

// The FUnknown trio shared by every interface of a multi-interface record.
// The record starts with one table pointer per interface; an operation called
// through the interface in table position Slot steps back Slot pointers to
// the record. All interfaces share the record's one non-atomic count.
#pragma once

#include <cstdlib>

#include "abi/base.h"

template <typename Record, int Slot>
Record* recordFromInterface(void* self)
{
    return reinterpret_cast<Record*>(static_cast<void**>(self) - Slot);
}

// Query answers the record's interfaces; Destroy runs once, at the last release,
// before the record's memory goes back to the heap.
template <typename Record, int Slot, tresult (*Query)(Record*, const char*, void**), void (*Destroy)(Record*)>
struct SharedUnknown {
    // Control thread. A null iid or result pointer is refused before Query sees it.
    static tresult queryInterface(void* self, const TUID iid, void** obj)
    {
        if (iid == nullptr || obj == nullptr)
            return kInvalidArgument;
        return Query(recordFromInterface<Record, Slot>(self), iid, obj);
    }
    // Control thread; the host takes and drops references one thread at a time.
    static uint32_t addRef(void* self) { return ++recordFromInterface<Record, Slot>(self)->refCount; }
    static uint32_t release(void* self)
    {
        Record* record = recordFromInterface<Record, Slot>(self);
        const uint32_t count = --record->refCount;
        if (count == 0) {
            Destroy(record);
            std::free(record);
        }
        return count;
    }
};

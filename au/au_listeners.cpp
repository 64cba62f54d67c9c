// Property listeners and render notifications: fixed tables, added to and
// removed from on a control thread, read by whichever thread tells them (the
// render thread, for its notifications and LastRenderError). A removed entry
// keeps its place with no proc; an addition takes the first free place, or
// one more. Nothing allocates.
#include "au/au_plugin.h"

namespace {

// The first place without a proc, or the next unused one; -1 when full.
template <class Entry>
int32_t freePlace(Entry* entries, std::atomic<int32_t>& count, int32_t capacity)
{
    const int32_t used = count.load();
    for (int32_t i = 0; i < used; ++i)
        if (entries[i].proc.load() == nullptr)
            return i;
    return used < capacity ? used : -1;
}

// Publishes a filled place: a new last one raises the count after it is filled.
void publish(std::atomic<int32_t>& count, int32_t place)
{
    if (place == count.load())
        count.store(place + 1);
}

} // namespace

OSStatus auAddPropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon)
{
    AuPlugin* plugin = auRecord(self);
    if (proc == nullptr)
        return kAudio_ParamError;
    const int32_t place = freePlace(plugin->listeners, plugin->listenerCount, auListenerCapacity);
    if (place < 0)
        return kAudio_MemFullError;
    AuListener& entry = plugin->listeners[place];
    entry.id.store(id);
    entry.refCon.store(refCon);
    entry.proc.store(proc);
    publish(plugin->listenerCount, place);
    return noErr;
}

namespace {

// Every registration of proc for the property (with refCon, where `anyRefCon` is false).
void removeListeners(AuPlugin* plugin, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon,
                     bool anyRefCon)
{
    const int32_t used = plugin->listenerCount.load();
    for (int32_t i = 0; i < used; ++i) {
        AuListener& entry = plugin->listeners[i];
        if (entry.proc.load() == proc && entry.id.load() == id && (anyRefCon || entry.refCon.load() == refCon))
            entry.proc.store(nullptr);
    }
}

} // namespace

OSStatus auRemovePropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc)
{
    removeListeners(auRecord(self), id, proc, nullptr, true);
    return noErr;
}

OSStatus auRemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                              void* refCon)
{
    removeListeners(auRecord(self), id, proc, refCon, false);
    return noErr;
}

void auNotifyListeners(AuPlugin* plugin, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    const int32_t used = plugin->listenerCount.load();
    for (int32_t i = 0; i < used; ++i) {
        AuListener& entry = plugin->listeners[i];
        const AudioUnitPropertyListenerProc proc = entry.proc.load();
        if (proc != nullptr && entry.id.load() == id)
            proc(entry.refCon.load(), plugin->instance, id, scope, element);
    }
}

OSStatus auAddRenderNotify(void* self, AURenderCallback proc, void* refCon)
{
    AuPlugin* plugin = auRecord(self);
    if (proc == nullptr)
        return kAudio_ParamError;
    const int32_t place = freePlace(plugin->renderNotifies, plugin->renderNotifyCount, auRenderNotifyCapacity);
    if (place < 0)
        return kAudio_MemFullError;
    AuRenderNotify& entry = plugin->renderNotifies[place];
    entry.refCon.store(refCon);
    entry.proc.store(proc);
    publish(plugin->renderNotifyCount, place);
    return noErr;
}

OSStatus auRemoveRenderNotify(void* self, AURenderCallback proc, void* refCon)
{
    AuPlugin* plugin = auRecord(self);
    const int32_t used = plugin->renderNotifyCount.load();
    for (int32_t i = 0; i < used; ++i) {
        AuRenderNotify& entry = plugin->renderNotifies[i];
        if (entry.proc.load() == proc && entry.refCon.load() == refCon)
            entry.proc.store(nullptr);
    }
    return noErr;
}

void auNotifyRenderEach(AuPlugin* plugin, AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp,
                        uint32_t bus, uint32_t frames, AudioBufferList* ioData)
{
    const int32_t used = plugin->renderNotifyCount.load();
    for (int32_t i = 0; i < used; ++i) {
        AuRenderNotify& entry = plugin->renderNotifies[i];
        const AURenderCallback proc = entry.proc.load();
        AudioUnitRenderActionFlags told = flags;
        if (proc != nullptr)
            proc(entry.refCon.load(), &told, timeStamp, bus, frames, ioData);
    }
}

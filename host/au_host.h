// Host side: the Audio Unit's Linux stand-in loaded as a Mac host loads a
// component (the factory its Info.plist names) and one instance driven as
// auval and Logic drive one: every method looked up by its selector and
// called through its exact prototype; formats, the slice size and the input
// callback set before Initialize; renders that pull their input; the state
// through ClassInfo. Needs the CoreFoundation stand-in (host/mac_shim.h).
#pragma once

#include <cstdint>
#include <string>

#include "au/abi/properties.h"
#include "host/mac_shim.h"

class AuModule {
public:
    AuModule() = default;
    AuModule(const AuModule&) = delete;
    AuModule& operator=(const AuModule&) = delete;
    ~AuModule() { unload(); }

    // The bundle's Info.plist gives the factory's name and the component's
    // codes; its module lies in Contents/<processor>-linux. False with a
    // one-line reason in error().
    bool load(const std::string& bundleDir);
    void unload();

    AudioComponentFactoryFunction factory() const { return factory_; }
    // The component as Info.plist describes it.
    const AudioComponentDescription& description() const { return description_; }
    const std::string& error() const { return error_; }

private:
    void* library_ = nullptr;
    AudioComponentFactoryFunction factory_ = nullptr;
    AudioComponentDescription description_{};
    std::string error_;
};

class AuInstance {
public:
    explicit AuInstance(const AuModule& module) : module_(module) {}
    AuInstance(const AuInstance&) = delete;
    AuInstance& operator=(const AuInstance&) = delete;
    ~AuInstance() { close(); }

    // The factory, then Open with a handle of this host's.
    bool open();
    void close();

    // The methods, by their selectors.
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, uint32_t* size,
                             Boolean* writable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                         uint32_t* size);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         uint32_t size);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitParameterValue* value);
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitParameterValue value, uint32_t bufferOffset = 0);
    OSStatus scheduleParameters(const AudioUnitParameterEvent* events, uint32_t count);
    OSStatus reset();
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                    AudioBufferList* data);
    OSStatus addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
    OSStatus removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
    OSStatus addRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus removeRenderNotify(AURenderCallback proc, void* refCon);
    // Lookup's answer for any selector.
    AudioComponentMethod lookup(int16_t selector) const;

    // A property of a plain value.
    template <class Value>
    OSStatus set(AudioUnitPropertyID id, AudioUnitScope scope, const Value& value)
    {
        return setProperty(id, scope, 0, &value, sizeof value);
    }
    template <class Value>
    OSStatus get(AudioUnitPropertyID id, AudioUnitScope scope, Value* value)
    {
        uint32_t size = sizeof *value;
        return getProperty(id, scope, 0, value, &size);
    }

    // As hosts start a unit: mono Float32 at the rate on both buses, the
    // largest slice, this host's input callback, then Initialize.
    bool start(double sampleRate, uint32_t maxFrames = 4096);
    // One slice of input through the callback into out (in may equal out),
    // with the time stamp advanced.
    OSStatus process(const float* in, float* out, uint32_t frames);
    // The 4-byte state through ClassInfo.
    bool save(float* cutoffHz);
    bool load(float cutoffHz);

    AudioUnit handle() { return &handle_; }
    AudioComponentPlugInInterface* unit() const { return unit_; }

private:
    template <class Method>
    Method method(int16_t selector) const;
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                                uint32_t frames, AudioBufferList* data);

    const AuModule& module_;
    AudioComponentPlugInInterface* unit_ = nullptr;
    ComponentInstanceRecord handle_{}; // its render is Render, looked up once, as hosts keep it
    const float* input_ = nullptr;
    double sampleTime_ = 0.0;
};

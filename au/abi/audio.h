// Audio Unit v2 declarations: time stamps, buffers, stream formats and the
// render callback.
#pragma once

#include "au/abi/base.h"

extern "C" {

// The fields pack without gaps: two 16-bit, three 32-bit, then four 16-bit ones make 4 + 12 + 8 =
// 24 bytes, so the struct ends on its own 4-byte alignment.
struct SMPTETime {
    int16_t mSubframes;
    int16_t mSubframeDivisor;
    uint32_t mCounter;
    uint32_t mType;
    uint32_t mFlags;
    int16_t mHours;
    int16_t mMinutes;
    int16_t mSeconds;
    int16_t mFrames;
};
static_assert(sizeof(SMPTETime) == 24 && offsetof(SMPTETime, mSubframeDivisor) == 2 &&
              offsetof(SMPTETime, mCounter) == 4 && offsetof(SMPTETime, mType) == 8 &&
              offsetof(SMPTETime, mFlags) == 12 && offsetof(SMPTETime, mHours) == 16 &&
              offsetof(SMPTETime, mMinutes) == 18 && offsetof(SMPTETime, mSeconds) == 20 &&
              offsetof(SMPTETime, mFrames) == 22);

// One moment told on several clocks at once. Only the clocks whose bits are set in mFlags hold
// meaningful values, so test the bit before using a field.
struct AudioTimeStamp {
    Float64 mSampleTime;
    uint64_t mHostTime;
    Float64 mRateScalar;
    uint64_t mWordClockTime;
    SMPTETime mSMPTETime;
    uint32_t mFlags;
    uint32_t mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64 && alignof(AudioTimeStamp) == 8 &&
              offsetof(AudioTimeStamp, mHostTime) == 8 && offsetof(AudioTimeStamp, mRateScalar) == 16 &&
              offsetof(AudioTimeStamp, mWordClockTime) == 24 && offsetof(AudioTimeStamp, mSMPTETime) == 32 &&
              offsetof(AudioTimeStamp, mFlags) == 56 && offsetof(AudioTimeStamp, mReserved) == 60);
inline constexpr uint32_t kAudioTimeStampSampleTimeValid = 1;

struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    // Null in a render call asks the unit to supply its own memory and store the pointer here.
    void* mData;
};
static_assert(sizeof(AudioBuffer) == 16 && offsetof(AudioBuffer, mDataByteSize) == 4 &&
              offsetof(AudioBuffer, mData) == 8);

// Declared with one buffer; a list of n buffers is 8 + 16 n bytes.
struct AudioBufferList {
    uint32_t mNumberBuffers;
    // Declares one entry but stands for mNumberBuffers of them. sizeof covers one alone: a list of
    // two needs 8 + 32 = 40 bytes of storage, not 24. The pointer inside AudioBuffer puts the
    // array at offset 8, after four bytes of padding.
    AudioBuffer mBuffers[1];
};
static_assert(sizeof(AudioBufferList) == 24 && offsetof(AudioBufferList, mBuffers) == 8);

// With the non-interleaved flag, the byte counts describe one channel's buffer while
// mChannelsPerFrame still counts all channels. Stereo Float32 thus has 4 bytes per frame, against
// 8 when interleaved.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40 && offsetof(AudioStreamBasicDescription, mFormatID) == 8 &&
              offsetof(AudioStreamBasicDescription, mFormatFlags) == 12 &&
              offsetof(AudioStreamBasicDescription, mBytesPerPacket) == 16 &&
              offsetof(AudioStreamBasicDescription, mFramesPerPacket) == 20 &&
              offsetof(AudioStreamBasicDescription, mBytesPerFrame) == 24 &&
              offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28 &&
              offsetof(AudioStreamBasicDescription, mBitsPerChannel) == 32 &&
              offsetof(AudioStreamBasicDescription, mReserved) == 36);

inline constexpr AudioFormatID kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'
inline constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1;
// Left out of the canonical flags because x86-64 and arm64 are little endian, so a clear bit means
// native order there.
inline constexpr AudioFormatFlags kAudioFormatFlagIsBigEndian = 2;
inline constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 8;
inline constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 32;
// The canonical format: Float32, native endian, packed, non-interleaved.
inline constexpr AudioFormatFlags kAudioFormatFlagsCanonical =
    kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
// 1 + 8 + 32 = 41 = 0x29.
static_assert(kAudioFormatFlagsCanonical == 0x29);

// A render notification is called both before and after rendering through the same function
// pointer; this bit and the next tell it which call it is in.
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PreRender = 4;
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PostRender = 8;
// A hint that the buffers hold only silence, which lets the receiver skip work.
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 16;
// Accompanies the post-render bit when the render failed, giving 8 + 256 = 264, so test bits
// rather than compare the whole word.
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PostRenderError = 256;

// The input callback, and a render notification (ioData may be null there).
using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                      uint32_t inNumberFrames, AudioBufferList* ioData);

} // extern "C"

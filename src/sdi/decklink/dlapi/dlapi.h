// The driver interface the DeckLink layer speaks: reference-counted objects
// with a query for further interfaces by 16-byte id, four-character codes for
// items, pixel formats, modes and timecode kinds, and strings the receiver
// frees. This is the system's own description of the calls it makes, in the
// order it relies on; a driver library built against it exports
// "CreateDeckLinkIteratorInstance_0004" and the marker "brvDeckLinkApiLevel".
#pragma once

#include <cstdint>
#include <cstring>

namespace brv::dlapi {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = bool;
// A string made by the driver with malloc; the receiver frees it.
using DLString = char*;

// The device layer compares results with exactly this value, so any other code, even a positive
// one, counts as failure.
constexpr HRESULT S_OK = 0;
// The casts store the unsigned pattern in a signed type, so these failures are negative:
// 0x80004005 is -2147467259. The next two differ from the Windows values of the same names;
// compare with these constants, not with copied numbers.
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80000004u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80000003u);

// The API level the marker reports; the binder refuses any other.
constexpr std::int32_t kApiLevel = 0x0B5D0001;

// A plain value of 16 bytes without padding, which is why memcmp is enough for equality.
struct REFIID {
  std::uint8_t bytes[16];
  bool operator==(const REFIID& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }
};

// The parameter type admits only literals of four characters plus the terminator; another length
// does not compile. The first character lands in the top byte: "busy" is 0x62757379. Being
// constexpr, it can serve as a case label.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

using BMDDisplayMode = std::uint32_t;
using BMDPixelFormat = std::uint32_t;
using BMDFieldDominance = std::uint32_t;
using BMDTimecodeFormat = std::uint32_t;
using BMDItemId = std::uint32_t;
using BMDVideoInputFlags = std::uint32_t;
using BMDVideoOutputFlags = std::uint32_t;
using BMDFrameFlags = std::uint32_t;
using BMDFormatChangedEvents = std::uint32_t;
using BMDDetectedVideoInputFormatFlags = std::uint32_t;
using BMDTimecodeFlags = std::uint32_t;
using BMDTimecodeUserBits = std::uint32_t;
using BMDAncillaryPacketFormat = std::uint32_t;
using BMDOutputFrameCompletionResult = std::uint32_t;
using BMDTimeValue = std::int64_t;
using BMDTimeScale = std::int64_t;
using BMDTimeDuration = std::int64_t;

constexpr BMDVideoInputFlags kInputEnableFormatDetection = 1;
// Frame flags are single bits to be combined with | and tested with &. The unsigned 1u matters for
// bit 31, which does not fit a signed int.
constexpr BMDFrameFlags kFrameHasHdrMetadata = 1u << 1;
constexpr BMDFrameFlags kFrameCapturedAsPsf = 1u << 30;
constexpr BMDFrameFlags kFrameHasNoInputSource = 1u << 31;
constexpr BMDFormatChangedEvents kDisplayModeChanged = 1;
// Value 2, the bit that formatFlagsText names "RGB 4:4:4".
constexpr BMDDetectedVideoInputFormatFlags kDetectedRgb444 = 1u << 1;
constexpr std::uint32_t kAudioSampleRate48k = 48000;
constexpr std::uint32_t kAudioSampleType32 = 32;
// Completion results are consecutive numbers, not bits, so compare with ==. Testing with & would
// take flushed (3) for late (1).
constexpr BMDOutputFrameCompletionResult kFrameCompleted = 0;
constexpr BMDOutputFrameCompletionResult kFrameDisplayedLate = 1;
constexpr BMDOutputFrameCompletionResult kFrameDropped = 2;
constexpr BMDOutputFrameCompletionResult kFrameFlushed = 3;
// These are bits again: all three together are 7.
constexpr BMDVideoOutputFlags kOutputVanc = 1;
constexpr BMDVideoOutputFlags kOutputVitc = 2;
constexpr BMDVideoOutputFlags kOutputRp188 = 4;
// One or the other, passed as the stream type of EnableAudioOutput.
constexpr std::uint32_t kAudioStreamContinuous = 0;
constexpr std::uint32_t kAudioStreamTimestamped = 1;

// Interface ids (this system's own).
#define BRV_DLAPI_IID(name, b0, b1)                                                          \
  inline constexpr REFIID IID_##name{{0x6b, 0x72, 0x76, 0x64, 0x6c, 0x01, 0x4e, 0x20, 0x9a, 0x31, \
                                      0x5c, 0x77, 0x00, 0x00, b0, b1}}
// The ids differ only in their last two bytes and must match those the driver library was built
// with. A class without an id here, such as IDeckLinkDisplayMode, cannot be queried for and is
// obtained from another object's call.
BRV_DLAPI_IID(IUnknown, 0x00, 0x01);
BRV_DLAPI_IID(IDeckLinkIterator, 0x00, 0x02);
BRV_DLAPI_IID(IDeckLinkAPIInformation, 0x00, 0x03);
BRV_DLAPI_IID(IDeckLink, 0x00, 0x04);
BRV_DLAPI_IID(IDeckLinkProfileAttributes, 0x00, 0x05);
BRV_DLAPI_IID(IDeckLinkStatus, 0x00, 0x06);
BRV_DLAPI_IID(IDeckLinkConfiguration, 0x00, 0x07);
BRV_DLAPI_IID(IDeckLinkInput, 0x00, 0x08);
BRV_DLAPI_IID(IDeckLinkOutput, 0x00, 0x09);
BRV_DLAPI_IID(IDeckLinkKeyer, 0x00, 0x0a);
BRV_DLAPI_IID(IDeckLinkVideoFrameAncillaryPackets, 0x00, 0x0b);
BRV_DLAPI_IID(IDeckLinkVideoFrameMetadataExtensions, 0x00, 0x0c);
BRV_DLAPI_IID(IDeckLinkInputCallback, 0x00, 0x0d);
BRV_DLAPI_IID(IDeckLinkVideoOutputCallback, 0x00, 0x0e);
BRV_DLAPI_IID(IDeckLinkAncillaryPacket, 0x00, 0x0f);
BRV_DLAPI_IID(IDeckLinkVideoFrame, 0x00, 0x10);
#undef BRV_DLAPI_IID

// Root of all interfaces. Driver and program are built separately and meet only through the
// virtual table, so the order and signatures of virtual functions, here and in each derived class,
// are binary layout: inserting or reordering one makes calls land in the wrong function.
class IUnknown {
 public:
  // On success `out` carries a reference the caller owns; dl::query adopts it without another
  // AddRef.
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so a holder cannot delete through this pointer and has to call Release.
  virtual ~IUnknown() = default;
};

class IDeckLinkDisplayMode : public IUnknown {
 public:
  virtual HRESULT GetName(DLString* name) = 0;
  virtual BMDDisplayMode GetDisplayMode() = 0;
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  // The rate is timeScale / frameDuration, kept as a fraction to stay exact: 30000 / 1001 is 29.97
  // frames per second.
  virtual HRESULT GetFrameRate(BMDTimeValue* frameDuration, BMDTimeScale* timeScale) = 0;
  virtual BMDFieldDominance GetFieldDominance() = 0;
};

class IDeckLinkDisplayModeIterator : public IUnknown {
 public:
  // The mode handed out is a counted reference for the caller to release.
  virtual HRESULT Next(IDeckLinkDisplayMode** mode) = 0;
};

// Typed items read by four-character code (attributes, status, metadata,
// API information).
class IDeckLinkItems : public IUnknown {
 public:
  // Use the value only after S_OK. Other results are normal for items a card lacks, and readTable
  // turns them into unsupported rows.
  virtual HRESULT GetFlag(BMDItemId id, BOOL* value) = 0;
  virtual HRESULT GetInt(BMDItemId id, std::int64_t* value) = 0;
  virtual HRESULT GetFloat(BMDItemId id, double* value) = 0;
  virtual HRESULT GetString(BMDItemId id, DLString* value) = 0;
};

// Adds no functions to IDeckLinkItems, but is a type of its own for queries. dl::query casts from
// void*, so the class and the id passed to it must belong together; the compiler does not check
// that.
class IDeckLinkAPIInformation : public IDeckLinkItems {};
class IDeckLinkProfileAttributes : public IDeckLinkItems {};

class IDeckLinkStatus : public IDeckLinkItems {
 public:
  // With a null buffer, `size` receives the byte count.
  virtual HRESULT GetBytes(BMDItemId id, void* buffer, std::uint32_t* size) = 0;
};

class IDeckLinkConfiguration : public IDeckLinkItems {
 public:
  // The setters follow the inherited getters in the table, so code that only reads can treat a
  // configuration as IDeckLinkItems, as readTable does.
  virtual HRESULT SetFlag(BMDItemId id, BOOL value) = 0;
  virtual HRESULT SetInt(BMDItemId id, std::int64_t value) = 0;
  virtual HRESULT SetFloat(BMDItemId id, double value) = 0;
};

class IDeckLinkVideoFrameMetadataExtensions : public IDeckLinkItems {};

class IDeckLinkTimecode : public IUnknown {
 public:
  virtual HRESULT GetComponents(std::uint8_t* hours, std::uint8_t* minutes, std::uint8_t* seconds,
                                std::uint8_t* frames) = 0;
  virtual BMDTimecodeFlags GetFlags() = 0;
  virtual HRESULT GetTimecodeUserBits(BMDTimecodeUserBits* userBits) = 0;
};

class IDeckLinkAncillaryPacket : public IUnknown {
 public:
  // Hands out a pointer to the packet's own data instead of filling a buffer as the status
  // GetBytes does, so hold the packet while reading.
  virtual HRESULT GetBytes(BMDAncillaryPacketFormat format, const void** data, std::uint32_t* size) = 0;
  virtual std::uint8_t GetDID() = 0;
  virtual std::uint8_t GetSDID() = 0;
  virtual std::uint32_t GetLineNumber() = 0;
  virtual std::uint8_t GetDataStreamIndex() = 0;
};

class IDeckLinkAncillaryPacketIterator : public IUnknown {
 public:
  virtual HRESULT Next(IDeckLinkAncillaryPacket** packet) = 0;
};

class IDeckLinkVideoFrameAncillaryPackets : public IUnknown {
 public:
  virtual HRESULT GetPacketIterator(IDeckLinkAncillaryPacketIterator** iterator) = 0;
  virtual HRESULT AttachPacket(IDeckLinkAncillaryPacket* packet) = 0;
  virtual HRESULT DetachAllPackets() = 0;
};

class IDeckLinkVideoFrame : public IUnknown {
 public:
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  // The distance between lines, which may exceed the visible pixels: v210 at 1280 wide is padded
  // to 3456 bytes. Step through the picture by this, not by the width.
  virtual long GetRowBytes() = 0;
  virtual BMDPixelFormat GetPixelFormat() = 0;
  virtual BMDFrameFlags GetFlags() = 0;
  virtual HRESULT GetBytes(void** buffer) = 0;
  virtual HRESULT GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** timecode) = 0;
};

class IDeckLinkVideoInputFrame : public IDeckLinkVideoFrame {
 public:
  // `timeScale` is the unit the caller wants, in ticks per second: with 48000, a frame at 25 per
  // second lasts 1920.
  virtual HRESULT GetHardwareReferenceTimestamp(BMDTimeScale timeScale, BMDTimeValue* frameTime,
                                                BMDTimeValue* frameDuration) = 0;
};

// Still an IDeckLinkVideoFrame, so a frame from CreateVideoFrame can go straight to the display
// and schedule calls.
class IDeckLinkMutableVideoFrame : public IDeckLinkVideoFrame {
 public:
  virtual HRESULT SetFlags(BMDFrameFlags flags) = 0;
  virtual HRESULT SetTimecodeFromComponents(BMDTimecodeFormat format, std::uint8_t hours, std::uint8_t minutes,
                                            std::uint8_t seconds, std::uint8_t frames, BMDTimecodeFlags flags) = 0;
  virtual HRESULT SetTimecodeUserBits(BMDTimecodeFormat format, BMDTimecodeUserBits userBits) = 0;
};

class IDeckLinkAudioInputPacket : public IUnknown {
 public:
  // Counts sample frames, one sample for each channel. The packet tells neither channel count nor
  // sample size, so the receiver must remember what it enabled: 1920 frames of 16 channels at 4
  // bytes are 122880 bytes.
  virtual long GetSampleFrameCount() = 0;
  virtual HRESULT GetBytes(void** buffer) = 0;
};

// Implemented by the program and called by the driver, so the implementing class supplies the
// reference counting.
class IDeckLinkInputCallback : public IUnknown {
 public:
  virtual HRESULT VideoInputFormatChanged(BMDFormatChangedEvents events, IDeckLinkDisplayMode* mode,
                                          BMDDetectedVideoInputFormatFlags flags) = 0;
  // The pointers are lent for the call; keeping one longer takes a reference of its own, as
  // Ref::share adds.
  virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* audio) = 0;
};

class IDeckLinkInput : public IUnknown {
 public:
  virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
  virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
  virtual HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) = 0;
  virtual HRESULT DisableVideoInput() = 0;
  virtual HRESULT EnableAudioInput(std::uint32_t sampleRate, std::uint32_t sampleType, std::uint32_t channels) = 0;
  virtual HRESULT DisableAudioInput() = 0;
  virtual HRESULT StartStreams() = 0;
  virtual HRESULT StopStreams() = 0;
  virtual HRESULT FlushStreams() = 0;
  virtual HRESULT PauseStreams() = 0;
  // All three results are in units of the given `timeScale`.
  virtual HRESULT GetHardwareReferenceClock(BMDTimeScale timeScale, BMDTimeValue* hardwareTime,
                                            BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) = 0;
};

class IDeckLinkVideoOutputCallback : public IUnknown {
 public:
  // `result` is one of the kFrame completion values above. Until this arrives the driver may still
  // read the scheduled frame, so its buffer must not be refilled earlier.
  virtual HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult result) = 0;
  virtual HRESULT ScheduledPlaybackHasStopped() = 0;
};

class IDeckLinkOutput : public IUnknown {
 public:
  virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
  virtual HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) = 0;
  virtual HRESULT DisableVideoOutput() = 0;
  // The caller chooses `rowBytes`, which has to fit the pixel format including its padding.
  virtual HRESULT CreateVideoFrame(long width, long height, long rowBytes, BMDPixelFormat format,
                                   BMDFrameFlags flags, IDeckLinkMutableVideoFrame** frame) = 0;
  virtual HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) = 0;
  // Time and duration share one scale: at 30000 / 1001, frame 10 is due at 10010 and lasts 1001.
  virtual HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                                     BMDTimeDuration displayDuration, BMDTimeScale timeScale) = 0;
  virtual HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) = 0;
  virtual HRESULT GetBufferedVideoFrameCount(std::uint32_t* count) = 0;
  virtual HRESULT EnableAudioOutput(std::uint32_t sampleRate, std::uint32_t sampleType, std::uint32_t channels,
                                    std::uint32_t streamType) = 0;
  virtual HRESULT DisableAudioOutput() = 0;
  // `written` may be less than the count offered; the rest has to be offered again.
  virtual HRESULT WriteAudioSamplesSync(void* buffer, std::uint32_t sampleFrameCount, std::uint32_t* written) = 0;
  virtual HRESULT GetBufferedAudioSampleFrameCount(std::uint32_t* count) = 0;
  virtual HRESULT ScheduleAudioSamples(void* buffer, std::uint32_t sampleFrameCount, BMDTimeValue streamTime,
                                       BMDTimeScale timeScale, std::uint32_t* written) = 0;
  virtual HRESULT StartScheduledPlayback(BMDTimeValue startTime, BMDTimeScale timeScale, double speed) = 0;
  virtual HRESULT StopScheduledPlayback(BMDTimeValue stopTime, BMDTimeValue* actualStop, BMDTimeScale timeScale) = 0;
  virtual HRESULT GetScheduledStreamTime(BMDTimeScale timeScale, BMDTimeValue* streamTime, double* speed) = 0;
  virtual HRESULT GetHardwareReferenceClock(BMDTimeScale timeScale, BMDTimeValue* hardwareTime,
                                            BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) = 0;
};

class IDeckLinkKeyer : public IUnknown {
 public:
  // False selects internal keying, true external; a card reports the two abilities separately as
  // "keyi" and "keye".
  virtual HRESULT Enable(BOOL external) = 0;
  virtual HRESULT SetLevel(std::uint8_t level) = 0;
  virtual HRESULT Disable() = 0;
};

// The device itself offers only names; status, attributes, configuration, input, output and keyer
// are reached by querying it.
class IDeckLink : public IUnknown {
 public:
  virtual HRESULT GetModelName(DLString* name) = 0;
  virtual HRESULT GetDisplayName(DLString* name) = 0;
};

class IDeckLinkIterator : public IUnknown {
 public:
  // Gives the caller one counted device per call, to be released like the others.
  virtual HRESULT Next(IDeckLink** deckLink) = 0;
};

// The driver library's two exports.
using CreateIteratorFn = IDeckLinkIterator* (*)();
using ApiLevelFn = std::int32_t (*)();

}  // namespace brv::dlapi

/*
 * Holds the default preset as an array of raw text pieces and turns such an array into one string.
 * The pieces form one XML document only when put together in array order: several cuts fall inside
 * an open element, so a piece is not well formed by itself. Each piece ends with its own line
 * break and the next begins with its indentation, since the join adds nothing between them. The
 * closing null pointer is the only mark of the end. Text added to a piece may hold quotes and
 * backslashes as they are, but not the sequence that closes the raw literal.
 */
#include "interop/zaro/preset_template.h"

#include <QByteArray>

namespace brv::zaro {

// The default document, in the layout zAro writes (the nested documents
// and destination fragments escaped as zAro escapes them). The two web
// domains among the providers are stand-ins: zAro replaces the fragment.
const char* const PRESET_TEMPLATE[] = {
    R"xml(<XML>
  <Version>9</Version>
  <ZoomManager />
  <State Main="0" Preview="1" PlayLists="&lt;?xml version=&quot;1.0&quot; encoding=&quot;utf-16&quot;?&gt;&#xD;&#xA;&lt;PlayListCollection xmlns:xsd=&quot;http://www.w3.org/2001/XMLSchema&quot; xmlns:xsi=&quot;http://www.w3.org/2001/XMLSchema-instance&quot;&gt;&#xD;&#xA;  &lt;PlayLists /&gt;&#xD;&#xA;  &lt;CurrentPlayList&gt;&#xD;&#xA;    &lt;Name&gt;Default&lt;/Name&gt;&#xD;&#xA;    &lt;Loop xsi:type=&quot;xsd:boolean&quot;&gt;false&lt;/Loop&gt;&#xD;&#xA;    &lt;ClearOverlays&gt;false&lt;/ClearOverlays&gt;&#xD;&#xA;    &lt;Manual&gt;false&lt;/Manual&gt;&#xD;&#xA;    &lt;PlayList /&gt;&#xD;&#xA;  &lt;/CurrentPlayList&gt;&#xD;&#xA;&lt;/PlayListCollection&gt;" />
  <RecordingSettings>
    <Size>1920x1080</Size>
    <FrameRate>400000</FrameRate>
    <FrameRateInterlaced>1</FrameRateInterlaced>
  </RecordingSettings>
  <RecordingSettings2>
    <Size>1920x1080</Size>
    <FrameRate>400000</FrameRate>
    <FrameRateInterlaced>1</FrameRateInterlaced>
  </RecordingSettings2>
  <ZiredAvazozSettings />
  <OverlaySettings />
  <Shortcuts>
    <ArrayOfShortcut xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" />
  </Shortcuts>
)xml",
    R"xml(  <AudioMaster AudioDelay="0" AudioChannel="0" AudioGain="1" AudioPad="False" AudioCompressorEnabled="False" AudioCompressorRatio="1" AudioCompressorThreshold="0.1258925" AudioNoiseGateEnabled="False" AudioNoiseGateThreshold="0" AudioEQEnabled="False" AudioEQGainDB0="0" AudioEQGainDB1="0" AudioEQGainDB2="0" AudioEQGainDB3="0" AudioEQGainDB4="0" AudioEQGainDB5="0" AudioEQGainDB6="0" AudioEQGainDB7="0" AudioEQGainDB8="0" AudioEQGainDB9="0" AudioAGCEnabled="False" AudioRackXML="&lt;plugins /&gt;" Volume="1" HeadphonesVolume="1" Muted="False" Collapsed="False" CustomTitle="" SendToMaster="False" />
  <AudioMatrixPresets />
  <CategorySettings />
  <DataSources>
    <datasources />
  </DataSources>
  <Activators>
    <activators />
  </Activators>
  <Alerts>
    <VolumeEnabled>0</VolumeEnabled>
    <VolumeLevel>0.1</VolumeLevel>
    <VolumeSeconds>5</VolumeSeconds>
    <FTBEnabled>0</FTBEnabled>
    <RecordingEnabled>0</RecordingEnabled>
  </Alerts>
  <DynamicSettings>
    <Dynamic>
      <DynamicInput>
      </DynamicInput>
      <DynamicValue>
      </DynamicValue>
      <DynamicInput>
      </DynamicInput>
      <DynamicValue>
      </DynamicValue>
      <DynamicInput>
      </DynamicInput>
      <DynamicValue>
      </DynamicValue>
      <DynamicInput>
      </DynamicInput>
      <DynamicValue>
      </DynamicValue>
    </Dynamic>
  </DynamicSettings>
  <Scripting>
)xml",
    R"xml(    <ArrayOfScript xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" />
  </Scripting>
  <ProductionClockSettings>
    <ProductionClockSettings>
      <Type>3</Type>
      <Format>0</Format>
      <StartTime>0</StartTime>
      <EndTime>0</EndTime>
      <TimeZoneOffset>0</TimeZoneOffset>
    </ProductionClockSettings>
  </ProductionClockSettings>
  <ProductionClockSettings2>
    <ProductionClockSettings>
      <Type>1</Type>
      <AMPM>true</AMPM>
      <Format>1</Format>
      <StartTime>0</StartTime>
      <EndTime>0</EndTime>
      <TimeZoneOffset>0</TimeZoneOffset>
    </ProductionClockSettings>
  </ProductionClockSettings2>
  <ProductionClocksInverted>false</ProductionClocksInverted>
  <MultiViewSettings>
    <TitleLocation>0</TitleLocation>
    <TitleHeadings>0</TitleHeadings>
    <InputsOnly>0</InputsOnly>
    <Mix>0</Mix>
    <ClickSupport>0</ClickSupport>
    <InputMapping0>0</InputMapping0>
    <InputMapping1>1</InputMapping1>
    <InputMapping2>2</InputMapping2>
    <InputMapping3>3</InputMapping3>
    <InputMapping4>4</InputMapping4>
    <InputMapping5>5</InputMapping5>
    <InputMapping6>6</InputMapping6>
    <InputMapping7>7</InputMapping7>
    <InputMapping8>8</InputMapping8>
    <InputMapping9>9</InputMapping9>
    <InputMapping10>10</InputMapping10>
    <InputMapping11>11</InputMapping11>
    <InputMapping12>12</InputMapping12>
    <InputMapping13>13</InputMapping13>
    <InputMapping14>14</InputMapping14>
)xml",
    R"xml(    <InputMapping15>15</InputMapping15>
  </MultiViewSettings>
  <MultiViewLayout>0</MultiViewLayout>
  <MultiViewSettings2>
    <TitleLocation>0</TitleLocation>
    <TitleHeadings>0</TitleHeadings>
    <InputsOnly>0</InputsOnly>
    <Mix>0</Mix>
    <ClickSupport>0</ClickSupport>
    <InputMapping0>0</InputMapping0>
    <InputMapping1>1</InputMapping1>
    <InputMapping2>2</InputMapping2>
    <InputMapping3>3</InputMapping3>
    <InputMapping4>4</InputMapping4>
    <InputMapping5>5</InputMapping5>
    <InputMapping6>6</InputMapping6>
    <InputMapping7>7</InputMapping7>
    <InputMapping8>8</InputMapping8>
    <InputMapping9>9</InputMapping9>
    <InputMapping10>10</InputMapping10>
    <InputMapping11>11</InputMapping11>
    <InputMapping12>12</InputMapping12>
    <InputMapping13>13</InputMapping13>
    <InputMapping14>14</InputMapping14>
    <InputMapping15>15</InputMapping15>
  </MultiViewSettings2>
  <MultiViewLayout2>0</MultiViewLayout2>
  <SafeAreas>None</SafeAreas>
  <WaveformPreview>None</WaveformPreview>
  <WaveformInput>None</WaveformInput>
  <StreamingSettings SelectedIndex="0">
    <StreamingSetting>
      <StreamingType>10</StreamingType>
      <AudioDataRate0>128</AudioDataRate0>
      <AudioFormat>MP3</AudioFormat>
      <VideoFormat0>H264</VideoFormat0>
      <AutoAdjust>0</AutoAdjust>
      <EncodeWidth>1920</EncodeWidth>
      <EncodeHeight>1080</EncodeHeight>
      <VideoDataRate>6000</VideoDataRate>
      <KeyframeFrequency>2 seconds</KeyframeFrequency>
)xml",
    R"xml(      <StreamDelay>0</StreamDelay>
      <Level>3.1</Level>
      <Preset>veryfast</Preset>
      <NVENCPreset>llhq</NVENCPreset>
      <MinimumVideoBitRate>150</MinimumVideoBitRate>
      <Profile>Baseline</Profile>
      <Threads>4</Threads>
      <NetworkBuffer>20</NetworkBuffer>
      <StrictCBR>0</StrictCBR>
      <NALCBR>0</NALCBR>
      <KeyframeAligned>0</KeyframeAligned>
      <AudioChannel>0</AudioChannel>
      <AspectRatioCrop>0</AspectRatioCrop>
      <CustomName>
      </CustomName>
      <Source>0</Source>
      <HardwareEncoding>1</HardwareEncoding>
      <HardwareEncoding2>1</HardwareEncoding2>
      <VideoEnabled2>0</VideoEnabled2>
      <HardwareEncoding3>1</HardwareEncoding3>
      <HardwareEncoding4>1</HardwareEncoding4>
      <HardwareEncoding5>1</HardwareEncoding5>
)xml",
    R"xml(      <Destination0>&lt;Stream&gt;&lt;/Stream&gt;&lt;URL&gt;&lt;/URL&gt;&lt;BackupURL&gt;&lt;/BackupURL&gt;&lt;Username&gt;&lt;/Username&gt;&lt;Password&gt;&lt;/Password&gt;&lt;BackupUsername&gt;&lt;/BackupUsername&gt;&lt;BackupPassword&gt;&lt;/BackupPassword&gt;&lt;Filename&gt;&lt;/Filename&gt;&lt;FilenameEnabled&gt;&lt;/FilenameEnabled&gt;&lt;UserAgent&gt;FMLE/3.0&lt;/UserAgent&gt;&lt;Castr.username&gt;&lt;/Castr.username&gt;&lt;Castr.xml&gt;&lt;/Castr.xml&gt;&lt;Castr.channel&gt;&lt;/Castr.channel&gt;&lt;DaCast.username&gt;&lt;/DaCast.username&gt;&lt;DaCast.xml&gt;&lt;/DaCast.xml&gt;&lt;DaCast.channel&gt;&lt;/DaCast.channel&gt;&lt;DaCast_API.username&gt;&lt;/DaCast_API.username&gt;&lt;DaCast_API.xml&gt;&lt;/DaCast_API.xml&gt;&lt;DaCast_API.channel&gt;&lt;/DaCast_API.channel&gt;&lt;ESPxCloud.username&gt;&lt;/ESPxCloud.username&gt;&lt;ESPxCloud.xml&gt;&lt;/ESPxCloud.xml&gt;&lt;ESPxCloud.channel&gt;&lt;/ESPxCloud.channel&gt;&lt;Facebook_Stream_Key.username&gt;&lt;/Facebook_Stream_Key.username&gt;&lt;Facebook_Stream_Key.xml&gt;&lt;/Facebook_Stream_Key.xml&gt;&lt;Facebook_Stream_Key.channel&gt;&lt;/Facebook_Stream_Key.channel&gt;&lt;Facebook.username&gt;&lt;/Facebook.username&gt;&lt;Facebook.xml&gt;&lt;/Facebook.xml&gt;&lt;Facebook.channel&gt;&lt;/Facebook.channel&gt;&lt;IBM_Cloud_Video.username&gt;&lt;/IBM_Cloud_Video.username&gt;&lt;IBM_Cloud_Video.xml&gt;&lt;/IBM_Cloud_Video.xml&gt;&lt;IBM_Cloud_Video.channel&gt;&lt;/IBM_Cloud_Video.channel&gt;&lt;Lightcast.username&gt;&lt;/Lightcast.username&gt;&lt;Lightcast.xml&gt;&lt;/Lightcast.xml&gt;&lt;Lightcast.channel&gt;&lt;/Lightcast.channel&gt;&lt;LiveLAN.username&gt;&lt;/LiveLAN.username&gt;&lt;LiveLAN.xml&gt;&lt;/LiveLAN.xml&gt;&lt;LiveLAN.channel&gt;&lt;/LiveLAN.channel&gt;&lt;Meridix.username&gt;&lt;/Meridix.username&gt;&lt;Meridix.xml&gt;&lt;/Meridix.xml&gt;&lt;Meridix.channel&gt;&lt;/Meridix.channel&gt;&lt;ministerioTV.username&gt;&lt;/ministerioTV.username&gt;&lt;ministerioTV.xml&gt;&lt;/ministerioTV.xml&gt;&lt;ministerioTV.channel&gt;&lt;/ministerioTV.channel&gt;&lt;Restream.username&gt;&lt;/Restream.username&gt;&lt;Restream.xml&gt;&lt;/Restream.xml&gt;&lt;Restream.channel&gt;&lt;/Restream.channel&gt;&lt;ScaleEngine.username&gt;&lt;/ScaleEngine.username&gt;&lt;ScaleEngine.xml&gt;&lt;/ScaleEngine.xml&gt;&lt;ScaleEngine.channel&gt;&lt;/ScaleEngine.channel&gt;&lt;StreamHoster.example.username&gt;&lt;/StreamHoster.example.username&gt;&lt;StreamHoster.example.xml&gt;&lt;/StreamHoster.example.xml&gt;&lt;StreamHoster.example.channel&gt;&lt;/StreamHoster.example.channel&gt;&lt;VideoCast.example.username&gt;&lt;/VideoCast.example.username&gt;&lt;VideoCast.example.xml&gt;&lt;/VideoCast.example.xml&gt;&lt;VideoCast.example.channel&gt;&lt;/VideoCast.example.channel&gt;&lt;Twitch.username&gt;&lt;/Twitch.username&gt;&lt;Twitch.xml&gt;&lt;/Twitch.xml&gt;&lt;Twitch.channel&gt;&lt;/Twitch.channel&gt;&lt;Ustream.username&gt;&lt;/Ustream.username&gt;&lt;Ustream.xml&gt;&lt;/Ustream.xml&gt;&lt;Ustream.channel&gt;&lt;/Ustream.channel&gt;&lt;Vimeo.username&gt;&lt;/Vimeo.username&gt;&lt;Vimeo.xml&gt;&lt;/Vimeo.xml&gt;&lt;Vimeo.channel&gt;&lt;/Vimeo.channel&gt;&lt;Wowza_Cloud.username&gt;&lt;/Wowza_Cloud.username&gt;&lt;Wowza_Cloud.xml&gt;&lt;/Wowza_Cloud.xml&gt;&lt;Wowza_Cloud.channel&gt;&lt;/Wowza_Cloud.channel&gt;&lt;YouTube_Live_Stream_Now.username&gt;&lt;/YouTube_Live_Stream_Now.username&gt;&lt;YouTube_Live_Stream_Now.xml&gt;&lt;/YouTube_Live_Stream_Now.xml&gt;&lt;YouTube_Live_Stream_Now.channel&gt;&lt;/YouTube_Live_Stream_Now.channel&gt;&lt;YouTube_Live.username&gt;&lt;/YouTube_Live.username&gt;&lt;YouTube_Live.xml&gt;&lt;/YouTube_Live.xml&gt;&lt;YouTube_Live.channel&gt;&lt;/YouTube_Live.channel&gt;&lt;YouTube_Live_RTMPS.username&gt;&lt;/YouTube_Live_RTMPS.username&gt;&lt;YouTube_Live_RTMPS.xml&gt;&lt;/YouTube_Live_RTMPS.xml&gt;&lt;YouTube_Live_RTMPS.channel&gt;&lt;/YouTube_Live_RTMPS.channel&gt;&lt;Provider&gt;Custom_RTMP_Server&lt;/Provider&gt;</Destination0>
)xml",
    R"xml(      <Destination1>&lt;Provider&gt;None&lt;/Provider&gt;&lt;URL&gt;&lt;/URL&gt;&lt;Stream&gt;&lt;/Stream&gt;&lt;Username&gt;&lt;/Username&gt;&lt;Password&gt;&lt;/Password&gt;</Destination1>
      <Destination2>&lt;Provider&gt;None&lt;/Provider&gt;&lt;URL&gt;&lt;/URL&gt;&lt;Stream&gt;&lt;/Stream&gt;&lt;Username&gt;&lt;/Username&gt;&lt;Password&gt;&lt;/Password&gt;</Destination2>
      <Destination3>&lt;Provider&gt;None&lt;/Provider&gt;&lt;URL&gt;&lt;/URL&gt;&lt;Stream&gt;&lt;/Stream&gt;&lt;Username&gt;&lt;/Username&gt;&lt;Password&gt;&lt;/Password&gt;</Destination3>
      <Destination4>&lt;Provider&gt;None&lt;/Provider&gt;&lt;URL&gt;&lt;/URL&gt;&lt;Stream&gt;&lt;/Stream&gt;&lt;Username&gt;&lt;/Username&gt;&lt;Password&gt;&lt;/Password&gt;</Destination4>
      <Width>1920</Width>
      <Height>1080</Height>
      <FrameRate>50</FrameRate>
    </StreamingSetting>
  </StreamingSettings>
  <OutputFormat OutputSize="1920x1080" OutputFrameRate="400000" OutputFrameRateInterlaced="True" FullscreenEnabled="False" NDIOutputExternal="False" NDIOutputExternal2="False" NDIOutputExternal3="False" NDIOutputExternal4="False" OMTOutputExternal="False" OMTOutputExternal2="False" OMTOutputExternal3="False" OMTOutputExternal4="False">
    <OutputsExternal>
      <VirtualFrameRate>400000</VirtualFrameRate>
      <VirtualFrameRateInterlaced>0</VirtualFrameRateInterlaced>
      <ExternalFrameRate>400000</ExternalFrameRate>
      <ExternalFrameRateInterlaced>1</ExternalFrameRateInterlaced>
)xml",
    R"xml(      <Overlay0>1</Overlay0>
      <Overlay1>1</Overlay1>
      <Overlay2>1</Overlay2>
      <Overlay3>1</Overlay3>
      <Overlay4>1</Overlay4>
      <Overlay5>1</Overlay5>
      <Overlay6>1</Overlay6>
      <Overlay7>1</Overlay7>
      <Overlay8>1</Overlay8>
      <Overlay9>1</Overlay9>
      <Overlay10>1</Overlay10>
      <Overlay11>1</Overlay11>
      <Overlay12>1</Overlay12>
      <Overlay13>1</Overlay13>
      <Overlay14>1</Overlay14>
      <Overlay15>1</Overlay15>
      <Input>0</Input>
      <Mix>0</Mix>
      <Display>0</Display>
    </OutputsExternal>
    <OutputsExternal2>
      <VirtualFrameRate>400000</VirtualFrameRate>
      <VirtualFrameRateInterlaced>0</VirtualFrameRateInterlaced>
      <ExternalFrameRate>400000</ExternalFrameRate>
      <ExternalFrameRateInterlaced>1</ExternalFrameRateInterlaced>
      <Overlay0>1</Overlay0>
      <Overlay1>1</Overlay1>
      <Overlay2>1</Overlay2>
      <Overlay3>1</Overlay3>
      <Overlay4>1</Overlay4>
      <Overlay5>1</Overlay5>
      <Overlay6>1</Overlay6>
      <Overlay7>1</Overlay7>
      <Overlay8>1</Overlay8>
      <Overlay9>1</Overlay9>
      <Overlay10>1</Overlay10>
      <Overlay11>1</Overlay11>
      <Overlay12>1</Overlay12>
      <Overlay13>1</Overlay13>
      <Overlay14>1</Overlay14>
      <Overlay15>1</Overlay15>
      <Input>0</Input>
      <Mix>0</Mix>
      <Display>0</Display>
    </OutputsExternal2>
    <OutputsExternal3>
      <Overlay0>1</Overlay0>
      <Overlay1>1</Overlay1>
)xml",
    R"xml(      <Overlay2>1</Overlay2>
      <Overlay3>1</Overlay3>
      <Overlay4>1</Overlay4>
      <Overlay5>1</Overlay5>
      <Overlay6>1</Overlay6>
      <Overlay7>1</Overlay7>
      <Overlay8>1</Overlay8>
      <Overlay9>1</Overlay9>
      <Overlay10>1</Overlay10>
      <Overlay11>1</Overlay11>
      <Overlay12>1</Overlay12>
      <Overlay13>1</Overlay13>
      <Overlay14>1</Overlay14>
      <Overlay15>1</Overlay15>
      <Input>0</Input>
      <Mix>0</Mix>
      <Display>0</Display>
    </OutputsExternal3>
    <OutputsExternal4>
      <Overlay0>1</Overlay0>
      <Overlay1>1</Overlay1>
      <Overlay2>1</Overlay2>
      <Overlay3>1</Overlay3>
      <Overlay4>1</Overlay4>
      <Overlay5>1</Overlay5>
      <Overlay6>1</Overlay6>
      <Overlay7>1</Overlay7>
      <Overlay8>1</Overlay8>
      <Overlay9>1</Overlay9>
      <Overlay10>1</Overlay10>
      <Overlay11>1</Overlay11>
      <Overlay12>1</Overlay12>
      <Overlay13>1</Overlay13>
      <Overlay14>1</Overlay14>
      <Overlay15>1</Overlay15>
      <Input>0</Input>
      <Mix>0</Mix>
      <Display>0</Display>
    </OutputsExternal4>
    <OutputsFullscreen>
      <Overlay0>1</Overlay0>
      <Overlay1>1</Overlay1>
      <Overlay2>1</Overlay2>
      <Overlay3>1</Overlay3>
      <Overlay4>1</Overlay4>
      <Overlay5>1</Overlay5>
      <Overlay6>1</Overlay6>
      <Overlay7>1</Overlay7>
      <Overlay8>1</Overlay8>
      <Overlay9>1</Overlay9>
      <Overlay10>1</Overlay10>
      <Overlay11>1</Overlay11>
)xml",
    R"xml(      <Overlay12>1</Overlay12>
      <Overlay13>1</Overlay13>
      <Overlay14>1</Overlay14>
      <Overlay15>1</Overlay15>
      <Input>0</Input>
      <Mix>1</Mix>
      <Display>40</Display>
    </OutputsFullscreen>
    <OutputsFullscreen2>
      <Overlay0>1</Overlay0>
      <Overlay1>1</Overlay1>
      <Overlay2>1</Overlay2>
      <Overlay3>1</Overlay3>
      <Overlay4>1</Overlay4>
      <Overlay5>1</Overlay5>
      <Overlay6>1</Overlay6>
      <Overlay7>1</Overlay7>
      <Overlay8>1</Overlay8>
      <Overlay9>1</Overlay9>
      <Overlay10>1</Overlay10>
      <Overlay11>1</Overlay11>
      <Overlay12>1</Overlay12>
      <Overlay13>1</Overlay13>
      <Overlay14>1</Overlay14>
      <Overlay15>1</Overlay15>
      <Input>0</Input>
      <Mix>2</Mix>
      <Display>40</Display>
    </OutputsFullscreen2>
  </OutputFormat>
</XML>
)xml",
    nullptr,
};

// Appends the pieces in array order to one byte buffer and decodes that buffer once at the end.
// For example, the pieces "<a>", "</a>" and a null pointer give "<a></a>". A null argument, or an
// array that starts with the null pointer, gives an empty string. The array must end with a null
// pointer, because no length is passed and the loop has no other way to stop. Each call builds a
// new string, so a caller may change the result without touching the constant pieces.
QString joinTemplate(const char* const* pieces) {
  // The bytes are gathered before any decoding, so a character that takes several bytes in UTF-8
  // may lie across two pieces. A two-byte letter whose first byte ends one piece and whose second
  // byte starts the next comes out whole here, while decoding piece by piece would turn both
  // halves into replacement characters. It also means the text is converted once, however many
  // pieces there are.
  QByteArray bytes;
  // The pointer to the array is tested before it is read, which is what makes a null argument
  // harmless; after that the test of the entry itself ends the loop. An empty piece does not end
  // it, because its pointer is not null: it just adds no bytes. Each append copies up to the zero
  // byte that ends the piece, so a piece cannot carry a zero byte in its text. No separator is put
  // in, so a piece without a final line break would run into the next one's first line.
  for (const char* const* p = pieces; p && *p; ++p) bytes += *p;
  // Decoding changes characters only and leaves the XML escapes alone: an escaped bracket in the
  // play list attribute is still escaped in the result, and becomes a bracket when an XML parser
  // reads the attribute. The same holds for the carriage return and line feed references, which
  // must stay references, as a parser turns bare line breaks in an attribute into spaces. The
  // utf-16 declaration inside that attribute is plain text at this level and has no effect on the
  // decoding. Bytes that are not valid UTF-8 become replacement characters, without an error.
  return QString::fromUtf8(bytes);
}

}  // namespace brv::zaro

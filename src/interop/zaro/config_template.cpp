// The built-in zAro settings document that an export writes into when no
// file was imported: 235 settings with their zAro defaults, in seven pieces
// joined in order (LF line ends; the writer turns them into CR LF).
// Generated once; edit it as text.
#include "interop/zaro/config_file.h"

namespace brv::zaro {

namespace {

// Holds a complete default settings document as raw string pieces, which configTemplate() below
// decodes and joins in array order into one text. The cuts fall anywhere, even inside a value: the
// first piece stops in the middle of RecordingSettings and the second carries on with its
// HardwareEncoder line, so no piece is valid XML alone and their order must stay. Inside the raw
// literals every space, line break and backslash is data, so indenting them like code would change
// the document. XML nested in a "String" setting is written escaped (&lt;Format&gt;), while "Xml"
// settings hold real ArrayOfString elements.
const char* const kPieces[] = {
    R"zaro(<?xml version="1.0" encoding="utf-8"?>
<configuration>
    <userSettings>
        <zAro.My.MySettings>
            <setting name="PreviewSize" serializeAs="String">
                <value>320x180</value>
            </setting>
            <setting name="OutputSize" serializeAs="String">
                <value>1920x1080</value>
            </setting>
            <setting name="Screen" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="LockBackBuffer" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="FrameRate" serializeAs="String">
                <value>200000</value>
            </setting>
            <setting name="DeckLinkSize" serializeAs="String">
                <value>1920x1080</value>
            </setting>
            <setting name="DeckLinkDevice" serializeAs="String">
                <value>None</value>
            </setting>
            <setting name="FrameRateInterlaced" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="UpgradeSettings" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="StoragePath" serializeAs="String">
                <value>C:\Users\Public\Documents\zAroStorage</value>
            </setting>
            <setting name="DeckLinkAudio" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="DeckLinkPort" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="Theme" serializeAs="String">
                <value>Charcoal8</value>
            </setting>
            <setting name="OutputPositionEnabled" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="OutputPositionTop" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="Language" serializeAs="String">
                <value>en</value>
            </setting>
            <setting name="OutputPositionLeft" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="InputSize" serializeAs="String">
                <value>240x180</value>
            </setting>
            <setting name="OutputPositionWidth" serializeAs="String">
                <value>1920</value>
            </setting>
            <setting name="OutputPositionHeight" serializeAs="String">
                <value>1080</value>
            </setting>
            <setting name="PreviewColour" serializeAs="String">
                <value>Lime</value>
            </setting>
            <setting name="MIDIDevice" serializeAs="String">
                <value />
            </setting>
            <setting name="ActiveColour" serializeAs="String">
                <value>Red</value>
            </setting>
            <setting name="RecentFiles" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="SetupCompleted" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="AspectRatio" serializeAs="String">
                <value>1</value>
            </setting>
            <setting name="DeckLinkFrameRate" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="ExternalOutput" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="WebServerPort" serializeAs="String">
                <value>8088</value>
            </setting>
            <setting name="DeckLinkAudioDelay" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="WebServerEnabled" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentImageFiles" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="OutputFormat" serializeAs="String">
                <value>UYVY</value>
            </setting>
            <setting name="WebServerUsername" serializeAs="String">
                <value>admin</value>
            </setting>
            <setting name="VideoRenderer" serializeAs="String">
                <value>VMR9</value>
            </setting>
            <setting name="WebServerPassword" serializeAs="String">
                <value />
            </setting>
            <setting name="OutputHideCursor" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="OutputAlwaysOnTop" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="WebServerLANOnly" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="OutputMinimise" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="RecentXAMLFiles" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="WebServerLocalhostAccess" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="Shortcuts" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="APISecurityEnabled" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecordingSettings" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;RecordingSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;Format&gt;MP4&lt;/Format&gt;
  &lt;Quality&gt;HQ&lt;/Quality&gt;
  &lt;VideoBitrate&gt;8&lt;/VideoBitrate&gt;
  &lt;AudioBitrate&gt;384&lt;/AudioBitrate&gt;
  &lt;Profile&gt;H264Baseline&lt;/Profile&gt;
)zaro",
    R"zaro(  &lt;HardwareEncoder&gt;true&lt;/HardwareEncoder&gt;
  &lt;FaultTolerant&gt;false&lt;/FaultTolerant&gt;
  &lt;NewFileEvery&gt;None&lt;/NewFileEvery&gt;
&lt;/RecordingSettings&gt;</value>
            </setting>
            <setting name="OverlaySettings" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;OverlaySettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;Overlay1TransitionIn&gt;0&lt;/Overlay1TransitionIn&gt;
  &lt;Overlay2TransitionIn&gt;0&lt;/Overlay2TransitionIn&gt;
  &lt;Overlay3TransitionIn&gt;0&lt;/Overlay3TransitionIn&gt;
  &lt;Overlay4TransitionIn&gt;0&lt;/Overlay4TransitionIn&gt;
  &lt;Overlay1Duration&gt;500&lt;/Overlay1Duration&gt;
  &lt;Overlay2Duration&gt;500&lt;/Overlay2Duration&gt;
  &lt;Overlay3Duration&gt;500&lt;/Overlay3Duration&gt;
  &lt;Overlay4Duration&gt;500&lt;/Overlay4Duration&gt;
&lt;/OverlaySettings&gt;</value>
            </setting>
            <setting name="TCPAPI" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentFlashFiles" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="TCPLANOnly" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentAudioFiles" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="InputRows" serializeAs="String">
                <value>1</value>
            </setting>
            <setting name="AutoAudioMixing" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentPowerPointFiles" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="RecentPhotos" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="MasterAudioMeter" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentDVDs" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="InputAudioMeter" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="TallyPreviewPins" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                        <string>0</string>
                        <string>1</string>
                        <string>2</string>
                        <string>3</string>
                        <string>4</string>
                        <string>5</string>
                        <string>6</string>
                        <string>7</string>
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="TallyActivePins" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                        <string>8</string>
                        <string>9</string>
                        <string>10</string>
                        <string>11</string>
                        <string>12</string>
                        <string>13</string>
                        <string>14</string>
                        <string>15</string>
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="FTBAudio" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="DisableSelfRender" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="DeviceSettings" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;ArrayOfDeviceSetting xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
&lt;/ArrayOfDeviceSetting&gt;</value>
            </setting>
            <setting name="DefaultAudioDelay" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="UpdateCheck" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="SampleRate" serializeAs="String">
                <value>48000</value>
            </setting>
            <setting name="MixerWidth" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="RecordingSetup" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="BitRate" serializeAs="String">
                <value>16</value>
            </setting>
            <setting name="RecentRTSP" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="AudioSourceFormat" serializeAs="String">
                <value>48000 Hz 16 Bit 2 Channels</value>
            </setting>
            <setting name="CountdownFormats" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                        <string>mm:ss</string>
                        <string>hh:mm:ss</string>
                        <string>mm:ss.f</string>
                        <string>ss</string>
                        <string>hh:mm:ss.ff</string>
                        <string>m:ss</string>
                        <string>s.f</string>
                        <string>hh:mm</string>
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="FMLESettings" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="SoloPFLMode" serializeAs="String">
                <value>False</value>
            </setting>
)zaro",
    R"zaro(            <setting name="FMLESettingsSelected" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="Direct3D9Ex" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="MetersPreFader" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="OutputsFullscreen" serializeAs="String">
                <value>Output</value>
            </setting>
            <setting name="NotificationSounds" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="OutputsExternal" serializeAs="String">
                <value>Output</value>
            </setting>
            <setting name="VirtualFrameRate" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="AudioMixerFollowsCategories" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="MultiViewTemplates" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;ArrayOfMultiViewTemplate xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
&lt;/ArrayOfMultiViewTemplate&gt;</value>
            </setting>
            <setting name="ShortcutsVoiceEnabled" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="FullOutputRange" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="Interlaced" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ShortcutsVoiceConfidence" serializeAs="String">
                <value>90</value>
            </setting>
            <setting name="AudioSource" serializeAs="String">
                <value />
            </setting>
            <setting name="Devices" serializeAs="String">
                <value />
            </setting>
            <setting name="AudioRendererMaster" serializeAs="String">
                <value>Default Windows Playback Device</value>
            </setting>
            <setting name="ZiredAvazozSettings" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;ZiredAvazozSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;Format&gt;MP4&lt;/Format&gt;
  &lt;Quality&gt;HQ&lt;/Quality&gt;
  &lt;Codec&gt;zAro Video Codec&lt;/Codec&gt;
  &lt;VideoBitrate&gt;8&lt;/VideoBitrate&gt;
  &lt;AudioBitrate&gt;384&lt;/AudioBitrate&gt;
  &lt;Audio&gt;Input&lt;/Audio&gt;
  &lt;RecordNDIMov&gt;true&lt;/RecordNDIMov&gt;
&lt;/ZiredAvazozSettings&gt;</value>
            </setting>
            <setting name="AudioRendererHeadphones" serializeAs="String">
                <value>Default Windows Playback Device</value>
            </setting>
            <setting name="OutputsExternal2" serializeAs="String">
                <value>Output</value>
            </setting>
            <setting name="VirtualSize" serializeAs="String">
                <value>1920x1080</value>
            </setting>
            <setting name="AudioChannelMaster" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="PhotoExportFilterIndex" serializeAs="String">
                <value>1</value>
            </setting>
            <setting name="AudioChannelHeadphones" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="OutputsFullscreen2" serializeAs="String">
                <value>Output</value>
            </setting>
            <setting name="ScreenSettings" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;ScreenSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;Screen1&gt;0&lt;/Screen1&gt;
  &lt;Screen2&gt;0&lt;/Screen2&gt;
  &lt;Screen3&gt;0&lt;/Screen3&gt;
  &lt;Screen4&gt;0&lt;/Screen4&gt;
&lt;/ScreenSettings&gt;</value>
            </setting>
            <setting name="AudioBusSettingsXML" serializeAs="String">
                <value>&lt;ChannelCount0&gt;2&lt;/ChannelCount0&gt;&lt;ChannelCount1&gt;2&lt;/ChannelCount1&gt;&lt;ChannelCount2&gt;2&lt;/ChannelCount2&gt;&lt;ChannelCount3&gt;2&lt;/ChannelCount3&gt;&lt;ChannelCount4&gt;2&lt;/ChannelCount4&gt;&lt;ChannelCount5&gt;2&lt;/ChannelCount5&gt;&lt;ChannelCount6&gt;2&lt;/ChannelCount6&gt;&lt;ChannelCount7&gt;2&lt;/ChannelCount7&gt;&lt;ChannelCount8&gt;2&lt;/ChannelCount8&gt;&lt;Channel0&gt;0&lt;/Channel0&gt;&lt;Channel1&gt;0&lt;/Channel1&gt;&lt;Channel2&gt;0&lt;/Channel2&gt;&lt;Channel3&gt;0&lt;/Channel3&gt;&lt;Channel4&gt;0&lt;/Channel4&gt;&lt;Channel5&gt;0&lt;/Channel5&gt;&lt;Channel6&gt;0&lt;/Channel6&gt;&lt;Channel7&gt;0&lt;/Channel7&gt;&lt;Channel8&gt;0&lt;/Channel8&gt;&lt;Renderer0&gt;Default Windows Playback Device&lt;/Renderer0&gt;&lt;Renderer1&gt;Default Windows Playback Device&lt;/Renderer1&gt;&lt;Renderer2&gt;Enabled&lt;/Renderer2&gt;&lt;Renderer3&gt;Enabled&lt;/Renderer3&gt;&lt;Renderer4&gt;Enabled&lt;/Renderer4&gt;&lt;Renderer5&gt;None&lt;/Renderer5&gt;&lt;Renderer6&gt;None&lt;/Renderer6&gt;&lt;Renderer7&gt;None&lt;/Renderer7&gt;&lt;Renderer8&gt;None&lt;/Renderer8&gt;</value>
            </setting>
            <setting name="StreamingQuality" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                        <string>H264 500kbps AAC 64kbps</string>
                        <string>H264 500kbps AAC 96kbps</string>
                        <string>H264 500kbps AAC 128kbps</string>
                        <string>H264 500kbps AAC 160kbps</string>
                        <string>H264 500kbps AAC 192kbps</string>
                        <string>H264 500kbps AAC 256kbps</string>
                        <string>H264 500kbps AAC 320kbps</string>
                        <string>H264 1000kbps AAC 64kbps</string>
                        <string>H264 1000kbps AAC 96kbps</string>
                        <string>H264 1000kbps AAC 128kbps</string>
                        <string>H264 1000kbps AAC 160kbps</string>
                        <string>H264 1000kbps AAC 192kbps</string>
                        <string>H264 1000kbps AAC 256kbps</string>
                        <string>H264 1000kbps AAC 320kbps</string>
                        <string>H264 1500kbps AAC 64kbps</string>
                        <string>H264 1500kbps AAC 96kbps</string>
                        <string>H264 1500kbps AAC 128kbps</string>
                        <string>H264 1500kbps AAC 160kbps</string>
                        <string>H264 1500kbps AAC 192kbps</string>
                        <string>H264 1500kbps AAC 256kbps</string>
                        <string>H264 1500kbps AAC 320kbps</string>
                        <string>H264 2000kbps AAC 64kbps</string>
                        <string>H264 2000kbps AAC 96kbps</string>
                        <string>H264 2000kbps AAC 128kbps</string>
                        <string>H264 2000kbps AAC 160kbps</string>
                        <string>H264 2000kbps AAC 192kbps</string>
                        <string>H264 2000kbps AAC 256kbps</string>
                        <string>H264 2000kbps AAC 320kbps</string>
                        <string>H264 2500kbps AAC 64kbps</string>
                        <string>H264 2500kbps AAC 96kbps</string>
                        <string>H264 2500kbps AAC 128kbps</string>
                        <string>H264 2500kbps AAC 160kbps</string>
                        <string>H264 2500kbps AAC 192kbps</string>
                        <string>H264 2500kbps AAC 256kbps</string>
                        <string>H264 2500kbps AAC 320kbps</string>
                        <string>H264 3000kbps AAC 64kbps</string>
                        <string>H264 3000kbps AAC 96kbps</string>
                        <string>H264 3000kbps AAC 128kbps</string>
                        <string>H264 3000kbps AAC 160kbps</string>
                        <string>H264 3000kbps AAC 192kbps</string>
                        <string>H264 3000kbps AAC 256kbps</string>
                        <string>H264 3000kbps AAC 320kbps</string>
                        <string>H264 3500kbps AAC 64kbps</string>
                        <string>H264 3500kbps AAC 96kbps</string>
                        <string>H264 3500kbps AAC 128kbps</string>
                        <string>H264 3500kbps AAC 160kbps</string>
                        <string>H264 3500kbps AAC 192kbps</string>
                        <string>H264 3500kbps AAC 256kbps</string>
                        <string>H264 3500kbps AAC 320kbps</string>
                        <string>H264 4000kbps AAC 64kbps</string>
                        <string>H264 4000kbps AAC 96kbps</string>
                        <string>H264 4000kbps AAC 128kbps</string>
                        <string>H264 4000kbps AAC 160kbps</string>
                        <string>H264 4000kbps AAC 192kbps</string>
                        <string>H264 4000kbps AAC 256kbps</string>
                        <string>H264 4000kbps AAC 320kbps</string>
                        <string>H264 4500kbps AAC 64kbps</string>
                        <string>H264 4500kbps AAC 96kbps</string>
)zaro",
    R"zaro(                        <string>H264 4500kbps AAC 128kbps</string>
                        <string>H264 4500kbps AAC 160kbps</string>
                        <string>H264 4500kbps AAC 192kbps</string>
                        <string>H264 4500kbps AAC 256kbps</string>
                        <string>H264 4500kbps AAC 320kbps</string>
                        <string>H264 5000kbps AAC 64kbps</string>
                        <string>H264 5000kbps AAC 96kbps</string>
                        <string>H264 5000kbps AAC 128kbps</string>
                        <string>H264 5000kbps AAC 160kbps</string>
                        <string>H264 5000kbps AAC 192kbps</string>
                        <string>H264 5000kbps AAC 256kbps</string>
                        <string>H264 5000kbps AAC 320kbps</string>
                        <string>H264 6000kbps AAC 64kbps</string>
                        <string>H264 6000kbps AAC 96kbps</string>
                        <string>H264 6000kbps AAC 128kbps</string>
                        <string>H264 6000kbps AAC 160kbps</string>
                        <string>H264 6000kbps AAC 192kbps</string>
                        <string>H264 6000kbps AAC 256kbps</string>
                        <string>H264 6000kbps AAC 320kbps</string>
                        <string>H264 7000kbps AAC 64kbps</string>
                        <string>H264 7000kbps AAC 96kbps</string>
                        <string>H264 7000kbps AAC 128kbps</string>
                        <string>H264 7000kbps AAC 160kbps</string>
                        <string>H264 7000kbps AAC 192kbps</string>
                        <string>H264 7000kbps AAC 256kbps</string>
                        <string>H264 7000kbps AAC 320kbps</string>
                        <string>H264 8000kbps AAC 64kbps</string>
                        <string>H264 8000kbps AAC 96kbps</string>
                        <string>H264 8000kbps AAC 128kbps</string>
                        <string>H264 8000kbps AAC 160kbps</string>
                        <string>H264 8000kbps AAC 192kbps</string>
                        <string>H264 8000kbps AAC 256kbps</string>
                        <string>H264 8000kbps AAC 320kbps</string>
                        <string>H264 9000kbps AAC 64kbps</string>
                        <string>H264 9000kbps AAC 96kbps</string>
                        <string>H264 9000kbps AAC 128kbps</string>
                        <string>H264 9000kbps AAC 160kbps</string>
                        <string>H264 9000kbps AAC 192kbps</string>
                        <string>H264 9000kbps AAC 256kbps</string>
                        <string>H264 9000kbps AAC 320kbps</string>
                        <string>H264 10000kbps AAC 64kbps</string>
                        <string>H264 10000kbps AAC 96kbps</string>
                        <string>H264 10000kbps AAC 128kbps</string>
                        <string>H264 10000kbps AAC 160kbps</string>
                        <string>H264 10000kbps AAC 192kbps</string>
                        <string>H264 10000kbps AAC 256kbps</string>
                        <string>H264 10000kbps AAC 320kbps</string>
                        <string>H264 12000kbps AAC 64kbps</string>
                        <string>H264 12000kbps AAC 96kbps</string>
                        <string>H264 12000kbps AAC 128kbps</string>
                        <string>H264 12000kbps AAC 160kbps</string>
                        <string>H264 12000kbps AAC 192kbps</string>
                        <string>H264 12000kbps AAC 256kbps</string>
                        <string>H264 12000kbps AAC 320kbps</string>
                        <string>H264 15000kbps AAC 64kbps</string>
                        <string>H264 15000kbps AAC 96kbps</string>
                        <string>H264 15000kbps AAC 128kbps</string>
                        <string>H264 15000kbps AAC 160kbps</string>
                        <string>H264 15000kbps AAC 192kbps</string>
                        <string>H264 15000kbps AAC 256kbps</string>
                        <string>H264 15000kbps AAC 320kbps</string>
                        <string>H264 20000kbps AAC 64kbps</string>
                        <string>H264 20000kbps AAC 96kbps</string>
                        <string>H264 20000kbps AAC 128kbps</string>
                        <string>H264 20000kbps AAC 160kbps</string>
                        <string>H264 20000kbps AAC 192kbps</string>
                        <string>H264 20000kbps AAC 256kbps</string>
                        <string>H264 20000kbps AAC 320kbps</string>
                        <string>HEVC 500kbps AAC 64kbps</string>
                        <string>HEVC 500kbps AAC 96kbps</string>
                        <string>HEVC 500kbps AAC 128kbps</string>
                        <string>HEVC 500kbps AAC 160kbps</string>
                        <string>HEVC 500kbps AAC 192kbps</string>
                        <string>HEVC 500kbps AAC 256kbps</string>
                        <string>HEVC 500kbps AAC 320kbps</string>
                        <string>HEVC 1000kbps AAC 64kbps</string>
                        <string>HEVC 1000kbps AAC 96kbps</string>
                        <string>HEVC 1000kbps AAC 128kbps</string>
                        <string>HEVC 1000kbps AAC 160kbps</string>
                        <string>HEVC 1000kbps AAC 192kbps</string>
                        <string>HEVC 1000kbps AAC 256kbps</string>
                        <string>HEVC 1000kbps AAC 320kbps</string>
                        <string>HEVC 1500kbps AAC 64kbps</string>
                        <string>HEVC 1500kbps AAC 96kbps</string>
                        <string>HEVC 1500kbps AAC 128kbps</string>
                        <string>HEVC 1500kbps AAC 160kbps</string>
                        <string>HEVC 1500kbps AAC 192kbps</string>
                        <string>HEVC 1500kbps AAC 256kbps</string>
                        <string>HEVC 1500kbps AAC 320kbps</string>
                        <string>HEVC 2000kbps AAC 64kbps</string>
                        <string>HEVC 2000kbps AAC 96kbps</string>
                        <string>HEVC 2000kbps AAC 128kbps</string>
                        <string>HEVC 2000kbps AAC 160kbps</string>
                        <string>HEVC 2000kbps AAC 192kbps</string>
                        <string>HEVC 2000kbps AAC 256kbps</string>
                        <string>HEVC 2000kbps AAC 320kbps</string>
                        <string>HEVC 2500kbps AAC 64kbps</string>
                        <string>HEVC 2500kbps AAC 96kbps</string>
                        <string>HEVC 2500kbps AAC 128kbps</string>
                        <string>HEVC 2500kbps AAC 160kbps</string>
                        <string>HEVC 2500kbps AAC 192kbps</string>
                        <string>HEVC 2500kbps AAC 256kbps</string>
                        <string>HEVC 2500kbps AAC 320kbps</string>
                        <string>HEVC 3000kbps AAC 64kbps</string>
                        <string>HEVC 3000kbps AAC 96kbps</string>
                        <string>HEVC 3000kbps AAC 128kbps</string>
                        <string>HEVC 3000kbps AAC 160kbps</string>
                        <string>HEVC 3000kbps AAC 192kbps</string>
                        <string>HEVC 3000kbps AAC 256kbps</string>
                        <string>HEVC 3000kbps AAC 320kbps</string>
                        <string>HEVC 3500kbps AAC 64kbps</string>
                        <string>HEVC 3500kbps AAC 96kbps</string>
                        <string>HEVC 3500kbps AAC 128kbps</string>
                        <string>HEVC 3500kbps AAC 160kbps</string>
                        <string>HEVC 3500kbps AAC 192kbps</string>
                        <string>HEVC 3500kbps AAC 256kbps</string>
                        <string>HEVC 3500kbps AAC 320kbps</string>
                        <string>HEVC 4000kbps AAC 64kbps</string>
                        <string>HEVC 4000kbps AAC 96kbps</string>
                        <string>HEVC 4000kbps AAC 128kbps</string>
                        <string>HEVC 4000kbps AAC 160kbps</string>
                        <string>HEVC 4000kbps AAC 192kbps</string>
                        <string>HEVC 4000kbps AAC 256kbps</string>
                        <string>HEVC 4000kbps AAC 320kbps</string>
                        <string>HEVC 4500kbps AAC 64kbps</string>
                        <string>HEVC 4500kbps AAC 96kbps</string>
                        <string>HEVC 4500kbps AAC 128kbps</string>
                        <string>HEVC 4500kbps AAC 160kbps</string>
                        <string>HEVC 4500kbps AAC 192kbps</string>
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="RecentPresets" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="DefaultAudioBus" serializeAs="String">
                <value>Master</value>
            </setting>
            <setting name="AudioMixerVisible" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="QuickPlayTransition" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="AudioRendererBusA" serializeAs="String">
                <value>None</value>
            </setting>
            <setting name="AudioRendererBusB" serializeAs="String">
                <value>None</value>
            </setting>
            <setting name="EffectSettings" serializeAs="String">
                <value>&lt;cmdFade.TransitionEffect&gt;0&lt;/cmdFade.TransitionEffect&gt;&lt;cmdFade.Duration&gt;500&lt;/cmdFade.Duration&gt;&lt;cmdFade.Stinger&gt;0&lt;/cmdFade.Stinger&gt;&lt;cmdFade2.TransitionEffect&gt;0&lt;/cmdFade2.TransitionEffect&gt;&lt;cmdFade2.Duration&gt;1000&lt;/cmdFade2.Duration&gt;&lt;cmdFade2.Stinger&gt;1&lt;/cmdFade2.Stinger&gt;&lt;cmdFade4.TransitionEffect&gt;30&lt;/cmdFade4.TransitionEffect&gt;&lt;cmdFade4.Duration&gt;1000&lt;/cmdFade4.Duration&gt;&lt;cmdFade4.Stinger&gt;0&lt;/cmdFade4.Stinger&gt;&lt;cmdEffect.TransitionEffect&gt;8&lt;/cmdEffect.TransitionEffect&gt;&lt;cmdEffect.Duration&gt;1000&lt;/cmdEffect.Duration&gt;&lt;cmdEffect.Stinger&gt;0&lt;/cmdEffect.Stinger&gt;&lt;cmdMixFade.TransitionEffect&gt;0&lt;/cmdMixFade.TransitionEffect&gt;&lt;cmdMixFade.Duration&gt;500&lt;/cmdMixFade.Duration&gt;&lt;cmdMixFade.Stinger&gt;0&lt;/cmdMixFade.Stinger&gt;</value>
)zaro",
    R"zaro(            </setting>
            <setting name="AudioChannelBusA" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="AudioChannelBusB" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="QuickPlayDuration" serializeAs="String">
                <value>500</value>
            </setting>
            <setting name="AudioMixerDocked" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="FTBDuration" serializeAs="String">
                <value>500</value>
            </setting>
            <setting name="AudioMixerMaximised" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="AudioMixerPosition" serializeAs="String">
                <value>0, 0, 0, 0</value>
            </setting>
            <setting name="ShowQuickPlay" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="MultiViewPro" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ShowTransitions24" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentDirectory" serializeAs="String">
                <value />
            </setting>
            <setting name="VideoDeinterlacing" serializeAs="String">
                <value>Motion Adaptive</value>
            </setting>
            <setting name="ShowFTB" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="CameraDeinterlacing" serializeAs="String">
                <value>Motion Adaptive</value>
            </setting>
            <setting name="WindowPosition" serializeAs="String">
                <value>0, 0, 0, 0</value>
            </setting>
            <setting name="ShowTBar" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="PresentSync" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="ShowProductionClocks" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="PresetFolder" serializeAs="String">
                <value />
            </setting>
            <setting name="DisplayAdapter" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="ShowOverlayButtons" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentDirectoryReplay" serializeAs="String">
                <value />
            </setting>
            <setting name="Advanced" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="ReplayWidth" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="ReplayPosition" serializeAs="String">
                <value>0, 0, 0, 0</value>
            </setting>
            <setting name="Maximise" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="ReplayMaximised" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ReplayUndocked" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="RememberWindowPosition" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="ReplayPreviewHeight" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="InputCloseConfirm" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ReplayPreviewEnabled" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="InputNumbers" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecordingConfirm" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentReplay" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="MultiInstance" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="Scripts" serializeAs="String">
                <value />
            </setting>
            <setting name="AudioInputShowDS" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="TBarTriggersEnabled" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="AudioChannelMasterCount" serializeAs="String">
                <value>2</value>
            </setting>
            <setting name="AudioChannelHeadphonesCount" serializeAs="String">
                <value>2</value>
            </setting>
            <setting name="ControlSurfaceEnabledUser" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="AudioChannelBusACount" serializeAs="String">
                <value>2</value>
            </setting>
            <setting name="DataSourcesGlobal" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="AudioChannelBusBCount" serializeAs="String">
                <value>2</value>
            </setting>
            <setting name="Direct3D9ExPreview" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="PlayActive" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="CategoryXML" serializeAs="String">
                <value />
            </setting>
            <setting name="TabVisible" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RestartActive" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="TabWidth" serializeAs="String">
                <value>0</value>
)zaro",
    R"zaro(            </setting>
            <setting name="PausePreview" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="NDIOutputExternal" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="NDIOutputExternal2" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="PreviewClick" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="NDIOutputInputs" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="Fullscreen" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="RecentImageSequence" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="NDIOutputAudio" serializeAs="String">
                <value>Master</value>
            </setting>
            <setting name="External" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="RecentPTZ" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="RecentWebBrowser" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="SRTOutputStartup" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ActivatorsXML" serializeAs="String">
                <value />
            </setting>
            <setting name="SonyPTZNDIEnabled" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="DataSourcesXML" serializeAs="String">
                <value />
            </setting>
            <setting name="ListEditorDocked" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="CaptureLowLatency" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="ListEditorPosition" serializeAs="String">
                <value>0, 0, 0, 0</value>
            </setting>
            <setting name="NDIThumbnails" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="ListEditorMaximised" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ListEditorVisible" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="DisableWindowsUpdate" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecentTitles" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="Welcome18" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="PerformanceAlertsUI" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="XKeysChannelsXML" serializeAs="String">
                <value />
            </setting>
            <setting name="MemoryLock" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="RecentCallBandwidthName" serializeAs="String">
                <value />
            </setting>
            <setting name="RecentCallReturnVideoName" serializeAs="String">
                <value />
            </setting>
            <setting name="OptimusCompatibility" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="RecentCallReturnAudioIndex" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="HighPerformanceMode" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="VideoCallDisplayNameType" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="OutputsExternal3" serializeAs="String">
                <value>Output</value>
            </setting>
            <setting name="HighPerformanceOutput" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="OutputsExternal4" serializeAs="String">
                <value>Output</value>
            </setting>
            <setting name="NDIOutputExternal3" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="PreviewSkip" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="NDIOutputExternal4" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="YUVExpand" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="RecordingSettings2" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;RecordingSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;Format&gt;MP4&lt;/Format&gt;
  &lt;Quality&gt;HQ&lt;/Quality&gt;
  &lt;VideoBitrate&gt;8&lt;/VideoBitrate&gt;
  &lt;AudioBitrate&gt;384&lt;/AudioBitrate&gt;
  &lt;Profile&gt;H264Baseline&lt;/Profile&gt;
  &lt;HardwareEncoder&gt;true&lt;/HardwareEncoder&gt;
  &lt;FaultTolerant&gt;false&lt;/FaultTolerant&gt;
  &lt;NewFileEvery&gt;None&lt;/NewFileEvery&gt;
&lt;/RecordingSettings&gt;</value>
            </setting>
            <setting name="ProductionClockSettings" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;ProductionClockSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;Clock1Mode&gt;Time&lt;/Clock1Mode&gt;
  &lt;Clock2Mode&gt;Time&lt;/Clock2Mode&gt;
  &lt;Clock3Mode&gt;Time&lt;/Clock3Mode&gt;
  &lt;Clock1Format&gt;HH:mm:ss&lt;/Clock1Format&gt;
  &lt;Clock2Format&gt;HH:mm:ss&lt;/Clock2Format&gt;
  &lt;Clock3Format&gt;HH:mm:ss&lt;/Clock3Format&gt;
)zaro",
    R"zaro(&lt;/ProductionClockSettings&gt;</value>
            </setting>
            <setting name="DisableInputEffects" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ProductionClockSettings2" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;ProductionClockSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;Clock1Mode&gt;Time&lt;/Clock1Mode&gt;
  &lt;Clock2Mode&gt;Time&lt;/Clock2Mode&gt;
  &lt;Clock3Mode&gt;Time&lt;/Clock3Mode&gt;
  &lt;Clock1Format&gt;HH:mm:ss&lt;/Clock1Format&gt;
  &lt;Clock2Format&gt;HH:mm:ss&lt;/Clock2Format&gt;
  &lt;Clock3Format&gt;HH:mm:ss&lt;/Clock3Format&gt;
&lt;/ProductionClockSettings&gt;</value>
            </setting>
            <setting name="ProductionClocksInverted" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="GTSurfaceLock" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="CustomColours" serializeAs="String">
                <value />
            </setting>
            <setting name="ProcessPriority" serializeAs="String">
                <value>32</value>
            </setting>
            <setting name="RecentCCPresets" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="MultiViewInputs" serializeAs="String">
                <value />
            </setting>
            <setting name="MpegVideoDecoder" serializeAs="String">
                <value>Auto</value>
            </setting>
            <setting name="AVForceInterlaced" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="MpegAudioDecoder" serializeAs="String">
                <value>Auto</value>
            </setting>
            <setting name="DisplayMethod" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="MultiViewSettings" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;MultiViewSettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"&gt;
  &lt;TitleLocation&gt;Top&lt;/TitleLocation&gt;
  &lt;Headings&gt;PreviewOutput&lt;/Headings&gt;
  &lt;Meters&gt;Master&lt;/Meters&gt;
  &lt;ShowInputsOnly&gt;false&lt;/ShowInputsOnly&gt;
  &lt;ClickToSelect&gt;false&lt;/ClickToSelect&gt;
&lt;/MultiViewSettings&gt;</value>
            </setting>
            <setting name="H264VideoDecoder" serializeAs="String">
                <value>Auto</value>
            </setting>
            <setting name="RecentColors" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                        <string>#FF000000</string>
                        <string>#FFFFFFFF</string>
                        <string>#FFFF0000</string>
                        <string>#FF00FF00</string>
                        <string>#FF0000FF</string>
                        <string>#FFFFFF00</string>
                        <string>#FF00FFFF</string>
                        <string>#FFFF00FF</string>
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="ShortcutsVoiceSource" serializeAs="String">
                <value />
            </setting>
            <setting name="MPEGDeinterlace" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="ControllerNotifications" serializeAs="String">
                <value>True</value>
            </setting>
            <setting name="FFMpegExtensions" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                        <string>*.mov</string>
                        <string>*.qt</string>
                        <string>*.mxf</string>
                        <string>*.mp4</string>
                        <string>*.mpg</string>
                        <string>*.ts</string>
                        <string>*.m4v</string>
                        <string>*.webm</string>
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="WebServerUnauthenticatedAccess" serializeAs="String">
                <value />
            </setting>
            <setting name="NDIFEIM" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="BlockedFilters" serializeAs="Xml">
                <value>
                    <ArrayOfString xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
                        <string>ffdshow Video Decoder</string>
                        <string>ffdshow Audio Decoder</string>
                    </ArrayOfString>
                </value>
            </setting>
            <setting name="RecentCallSTUN" serializeAs="String">
                <value />
            </setting>
            <setting name="RecordingFilenameFormat" serializeAs="String">
                <value>{0} - {1:dd MMMM yyyy - hh-mm-ss tt}</value>
            </setting>
            <setting name="AudioMatrixPresetsXML" serializeAs="String">
                <value />
            </setting>
            <setting name="AudioDropType" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="RecordingMemoryBuffer" serializeAs="String">
                <value>10</value>
            </setting>
            <setting name="NDIPluginLog" serializeAs="String">
                <value>False</value>
            </setting>
            <setting name="PresetBundlePath" serializeAs="String">
                <value />
            </setting>
            <setting name="MultiViewLayout" serializeAs="String">
                <value>0</value>
            </setting>
            <setting name="LUTPath" serializeAs="String">
                <value />
            </setting>
            <setting name="AlertsXML" serializeAs="String">
                <value>&lt;VolumeEnabled&gt;0&lt;/VolumeEnabled&gt;&lt;VolumeLevel&gt;0.1&lt;/VolumeLevel&gt;&lt;VolumeSeconds&gt;5&lt;/VolumeSeconds&gt;&lt;FTBEnabled&gt;0&lt;/FTBEnabled&gt;&lt;RecordingEnabled&gt;0&lt;/RecordingEnabled&gt;</value>
            </setting>
            <setting name="MaskPath" serializeAs="String">
                <value />
            </setting>
            <setting name="ZoomXML" serializeAs="String">
                <value />
            </setting>
            <setting name="ShortcutsXML" serializeAs="String">
                <value>&lt;?xml version="1.0" encoding="utf-16"?&gt;
&lt;ArrayOfShortcut xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" /&gt;</value>
            </setting>
        </zAro.My.MySettings>
    </userSettings>
</configuration>)zaro",
};

}  // namespace

// Builds the document anew on each call from the constant pieces, keeping no cache and changing no
// shared state. Two calls therefore give equal text, and a UTF-16 position found in one result
// fits another. The order of settings in the result is simply their order in the pieces; nothing
// here parses the text or checks that it is well formed, so a broken tag in an edit shows up only
// in whatever reads the result.
QString configTemplate() {
  // Must start out empty: the first piece opens with the XML declaration, and XML allows nothing,
  // not even a space or a line break, in front of that.
  QString text;
  // The loop takes its bounds from the array, so a piece can be added or split without updating a
  // count. Nothing is put between pieces, so each must carry its own line end: the first ends with
  // the line break after its Profile line and the next begins with the two spaces before
  // HardwareEncoder. Each piece is decoded on its own up to its terminating zero, so a cut must
  // never fall inside a multi-byte UTF-8 character; both halves would turn into replacement
  // characters. An embedded zero byte would drop the rest of its piece.
  for (const char* piece : kPieces) text += QString::fromUtf8(piece);
  // Returned by value, so the caller owns the text and can splice values into it without touching
  // the pieces. It ends directly behind the closing configuration tag, with no final line break,
  // because the last piece has none.
  return text;
}

}  // namespace brv::zaro

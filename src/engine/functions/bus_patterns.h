// The pattern families of the audio mixer's buses and master and of an
// input's channel mixer, bus sends and plug-ins: "BusAAudioOn",
// "BusXSolo", "SetBusCDelay", "SetBusBVolumeFade", "MasterAudioPluginOn",
// "SetVolumeChannelMixer3", "SetVolumeBusMixerA", "AudioPluginOn".
#pragma once

namespace brv {

// Registers the families; a second call changes nothing.
void registerBusPatterns();

}  // namespace brv

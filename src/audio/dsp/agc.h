// Automatic gain control: a slow mean-square follower pulls the sound towards
// -20 dBFS RMS within -10 dB to +15 dB of gain, and holds still in silence.
#pragma once

namespace brv::dsp {

class Agc {
 public:
  // Levels both channels in place. No allocation.
  void process(float* left, float* right, int frames);

  double gain() const { return gain_; }

 private:
  double meanSquare_ = 0.0;
  double gain_ = 1.0;
};

}  // namespace brv::dsp

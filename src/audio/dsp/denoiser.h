// An input's spectral noise reduction and dereverberation, two controls from
// 0 to 1. While either is on, the sound runs through 1,024-sample frames with
// a hop of 512 and leaves 1,024 samples late; with both off it is untouched
// and the state is dropped.
#pragma once

#include <complex>
#include <vector>

namespace brv::dsp {

class Denoiser {
 public:
  static constexpr int kFrame = 1024;
  static constexpr int kHop = kFrame / 2;
  static constexpr int kBins = kFrame / 2 + 1;
  static constexpr int kHistory = 5;

  // Processes both channels in place. Amount and dereverb are clamped to
  // 0..1; at or below 0.0005 each is off. Buffers are made only when the
  // denoiser turns on; steady processing does not allocate.
  void process(float* left, float* right, int frames, double amount, double dereverb);

  bool active() const { return active_; }

 private:
  // A first-in first-out queue of finished samples on a fixed ring.
  struct OutQueue {
    std::vector<float> ring;
    size_t head = 0;
    size_t count = 0;
    void reset(size_t capacity, size_t zeros);
    void push(float v);
    float pop();
  };

  void activate();
  void frame(double amount, double dereverb);
  void synthesise(std::vector<std::complex<float>>& spectrum, std::vector<float>& acc, OutQueue& out);

  bool active_ = false;
  std::vector<float> window_;
  std::vector<float> inLeft_, inRight_;
  int inIndex_ = 0;
  int hopCount_ = 0;
  std::vector<std::complex<float>> spectrumLeft_, spectrumRight_;
  std::vector<float> accLeft_, accRight_;
  OutQueue outLeft_, outRight_;
  std::vector<float> power_;
  std::vector<float> noise_;
  std::vector<float> binGain_;
  std::vector<std::vector<float>> history_;
  int historyIndex_ = 0;
  int frameCount_ = 0;
};

}  // namespace brv::dsp

"""Looping media tracks for the WebRTC stand-ins that keep real time.

aiortc's MediaPlayer with loop=True paces only its first pass through a
file: after the seek back its pictures' times start again at zero, so it
decodes as fast as it can and queues every picture. With the one- and
two-second files the stand-ins send, that queued gigabytes within a minute
and took the processors from the application under test. These tracks
decode the short file once and send its pictures and sound over and over at
their own pace.

    video = LoopedVideo("red.y4m")   # an aiortc video track
    audio = LoopedAudio("tone.wav")  # an aiortc audio track, 20 ms frames
"""
import asyncio
import fractions
import sys
import time

# Run as a program it says so before the media modules load, which takes
# seconds on a busy machine.
if __name__ == "__main__":
    print("tools/paced_tracks.py is a module of the WebRTC stand-ins, imported by them: it is no program to run",
          file=sys.stderr)
    sys.exit(2)

import av  # noqa: E402
import numpy  # noqa: E402
from aiortc.mediastreams import MediaStreamError, MediaStreamTrack  # noqa: E402

VIDEO_RATE = 90000
AUDIO_PTIME = 0.020


class LoopedVideo(MediaStreamTrack):
    kind = "video"

    def __init__(self, path, fps=30):
        super().__init__()
        with av.open(path) as container:
            self._pictures = [f.to_ndarray(format="yuv420p") for f in container.decode(video=0)]
        if not self._pictures:
            raise ValueError("no pictures in " + path)
        self._fps = fps
        self._count = 0
        self._start = None

    async def recv(self):
        if self.readyState != "live":
            raise MediaStreamError
        if self._start is None:
            self._start = time.time()
        else:
            await asyncio.sleep(max(0.0, self._start + self._count / self._fps - time.time()))
        frame = av.VideoFrame.from_ndarray(self._pictures[self._count % len(self._pictures)], format="yuv420p")
        frame.pts = int(self._count * VIDEO_RATE / self._fps)
        frame.time_base = fractions.Fraction(1, VIDEO_RATE)
        self._count += 1
        return frame


class LoopedAudio(MediaStreamTrack):
    kind = "audio"

    def __init__(self, path, rate=48000):
        super().__init__()
        resampler = av.AudioResampler(format="s16", layout="stereo", rate=rate)
        chunks = []
        with av.open(path) as container:
            for frame in container.decode(audio=0):
                for out in resampler.resample(frame):
                    chunks.append(out.to_ndarray()[0])
        self._samples = numpy.concatenate(chunks)  # interleaved stereo
        self._rate = rate
        self._per_frame = int(rate * AUDIO_PTIME)
        self._sent = 0
        self._start = None

    async def recv(self):
        if self.readyState != "live":
            raise MediaStreamError
        if self._start is None:
            self._start = time.time()
        else:
            await asyncio.sleep(max(0.0, self._start + self._sent / self._rate - time.time()))
        n = self._per_frame * 2
        begin = (self._sent * 2) % len(self._samples)
        piece = numpy.take(self._samples, range(begin, begin + n), mode="wrap")
        frame = av.AudioFrame.from_ndarray(piece.reshape(1, -1), format="s16", layout="stereo")
        frame.sample_rate = self._rate
        frame.pts = self._sent
        frame.time_base = fractions.Fraction(1, self._rate)
        self._sent += self._per_frame
        return frame

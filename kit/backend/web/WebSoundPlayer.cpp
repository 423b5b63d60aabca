/*
 * Turns AIFF samples into floats and hands them to the page, which plays them by sound id. A file
 * holding only its header is announced and remembered by file name; fileArrived() then runs load()
 * again to bring the samples. While sounds are held, play() queues each id once, and
 * setHeld(false) plays the queue in order.
 */
#include "kit/backend/web/WebSoundPlayer.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "kit/backend/web/WebImports.h"

namespace kit::backend::web {

bool WebSoundPlayer::load(audio::SystemSoundID id, const std::filesystem::path& file) {
  audio::AiffInfo info;
  if (!audio::readAiffInfo(file, &info) || info.frames == 0) return false;
  const std::size_t bytesPerSample = info.bitsPerSample / 8;
  const std::size_t count = static_cast<std::size_t>(info.frames) * info.channels;
  std::vector<unsigned char> raw(count * bytesPerSample);
  std::error_code error;
  auto size = std::filesystem::file_size(file, error);
  if (!error && size == info.dataOffset) {
    // Its header only: the page brings the samples.
    _comingFiles[file.filename().string()] = {id, file};
    popsheet_audio_coming(static_cast<int>(id), file.stem().string().c_str());
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(info.dataOffset));
  if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) return false;
  // Planar floats, channel after channel, as Web Audio keeps them.
  std::vector<float> samples(count);
  for (std::size_t frame = 0; frame < info.frames; ++frame) {
    for (int ch = 0; ch < info.channels; ++ch) {
      std::size_t i = frame * info.channels + ch;
      // Samples are signed, high byte first: the bytes 0x80 0x00 become -32768, so -1.0.
      float v = bytesPerSample == 2
                    ? static_cast<float>(static_cast<std::int16_t>((raw[2 * i] << 8) | raw[2 * i + 1])) / 32768.0f
                    : static_cast<float>(static_cast<std::int8_t>(raw[i])) / 128.0f;
      // In a stereo sound of 100 frames, frame 3 of channel 1 is read at index 7 and lands at 103.
      samples[static_cast<std::size_t>(ch) * info.frames + frame] = v;
    }
  }
  popsheet_audio_load(static_cast<int>(id), file.stem().string().c_str(), info.channels, info.sampleRate,
                      static_cast<int>(info.frames), samples.data());
  return true;
}

void WebSoundPlayer::fileArrived(const std::string& name) {
  auto it = _comingFiles.find(name);
  if (it == _comingFiles.end()) return;
  // Copied, since the erase destroys the entry; erased before load(), which enters the name again
  // if the file is still only a header.
  auto [id, file] = it->second;
  _comingFiles.erase(it);
  load(id, file);
}

void WebSoundPlayer::play(audio::SystemSoundID id) {
  if (_muted) return;
  if (_held) {
    if (std::find(_waiting.begin(), _waiting.end(), id) == _waiting.end()) _waiting.push_back(id);
    return;
  }
  popsheet_audio_play(static_cast<int>(id));
}

void WebSoundPlayer::setHeld(bool held) {
  _held = held;
  if (held) return;
  auto waiting = std::move(_waiting);
  _waiting.clear();
  // _held is already false, so play() does not queue these again; when muted, they are dropped.
  for (auto id : waiting) play(id);
}

void WebSoundPlayer::unload(audio::SystemSoundID id) {
  std::erase(_waiting, id);
  // A file arriving later finds no entry, so it loads nothing under the released id.
  std::erase_if(_comingFiles, [id](const auto& entry) { return entry.second.first == id; });
  popsheet_audio_unload(static_cast<int>(id));
}

void WebSoundPlayer::vibrate() { popsheet_vibrate(); }

}  // namespace kit::backend::web

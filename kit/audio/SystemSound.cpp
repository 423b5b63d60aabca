/*
 * Keeps a process-wide table from sound identifiers to files and forwards play, unload and vibrate
 * calls to whichever player is installed. Registration parses the file's AIFF chunks first, then
 * offers it to the player, and records it only if both accept it. Later calls look the identifier
 * up in that same table, so an unregistered one never reaches the player's play or unload.
 */
#include "kit/audio/SystemSound.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "kit/foundation/Trace.h"

namespace kit::audio {
namespace {

struct Registry {
  SoundPlayer* player = nullptr;
  SystemSoundID next = 4100;
  std::map<SystemSoundID, std::pair<std::filesystem::path, std::string>> sounds;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Decodes the big-endian 80-bit float AIFF uses for sample rates: a sign bit, 15 exponent bits and
// a 64-bit mantissa with an explicit integer bit. For 44100 the exponent is 16398 and the mantissa
// 0xAC44 shifted left by 48; scaling by 2^(16398-16383-63) = 2^-48 gives 44100 back.
double extended80(const unsigned char* p) {
  int exponent = ((p[0] & 0x7F) << 8) | p[1];
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = (mantissa << 8) | p[2 + i];
  if (exponent == 0 && mantissa == 0) return 0;
  double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -v : v;
}

}  // namespace

// Walks the chunks in whatever order they come until fewer than 8 bytes are left. OUT is written
// only after every check has passed, so a failure leaves it untouched.
bool readAiffInfo(const std::filesystem::path& file, AiffInfo* out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  unsigned char header[12];
  if (!in.read(reinterpret_cast<char*>(header), 12)) return false;
  if (std::memcmp(header, "FORM", 4) != 0 || std::memcmp(header + 8, "AIFF", 4) != 0) return false;
  AiffInfo info;
  bool haveComm = false, haveData = false;
  std::size_t offset = 12;
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), 8)) {
    std::uint32_t size = be32(chunk + 4);
    offset += 8;
    if (std::memcmp(chunk, "COMM", 4) == 0) {
      if (size < 18) return false;
      unsigned char comm[18];
      if (!in.read(reinterpret_cast<char*>(comm), 18)) return false;
      info.channels = be16(comm);
      info.frames = be32(comm + 2);
      info.bitsPerSample = be16(comm + 6);
      info.sampleRate = extended80(comm + 8);
      haveComm = true;
      // Chunks are padded to an even length and the size field leaves the pad byte out, hence the
      // extra size & 1 in each skip.
      in.seekg(static_cast<std::streamoff>(size - 18 + (size & 1)), std::ios::cur);
    } else if (std::memcmp(chunk, "SSND", 4) == 0) {
      unsigned char ssnd[8];
      if (size < 8 || !in.read(reinterpret_cast<char*>(ssnd), 8)) return false;
      // The chunk's first field is a further offset to the samples. With an 18-byte COMM first,
      // the SSND body begins at 12 + 8 + 18 + 8 = 46, and a zero field puts the samples at 54.
      info.dataOffset = offset + 8 + be32(ssnd);
      haveData = true;
      in.seekg(static_cast<std::streamoff>(size - 8 + (size & 1)), std::ios::cur);
    } else {
      in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
    }
    offset += size + (size & 1);
  }
  if (!haveComm || !haveData) return false;
  if (info.channels < 1 || info.channels > 2) return false;
  if (info.bitsPerSample != 8 && info.bitsPerSample != 16) return false;
  if (!(info.sampleRate > 0)) return false;
  if (out) *out = info;
  return true;
}

// Only swaps the pointer: sounds registered earlier are not loaded into the new player.
void setSoundPlayer(SoundPlayer* player) { registry().player = player; }
SoundPlayer* soundPlayer() { return registry().player; }

int createSystemSoundID(const std::filesystem::path& file, SystemSoundID* outID) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return kSoundStatusFileNotFound;
  if (!readAiffInfo(file)) return kSoundStatusUnsupportedFile;
  auto& r = registry();
  SystemSoundID id = r.next++;
  // The counter starts above the vibration identifier, so it can meet that value only after
  // wrapping round.
  if (id == kSystemSoundIDVibrate) id = r.next++;
  // A refused file leaves no entry in the table, though its number stays used up.
  if (r.player && !r.player->load(id, file)) return kSoundStatusUnsupportedFile;
  r.sounds[id] = {file, file.stem().string()};
  if (outID) *outID = id;
  return kSoundStatusOK;
}

void playSystemSound(SystemSoundID id) {
  auto& r = registry();
  auto it = r.sounds.find(id);
  if (it == r.sounds.end()) return;
  // Traced before the player is consulted, so a silent run records its sounds too.
  foundation::trace("sound", it->second.second);
  if (r.player) r.player->play(id);
}

void playAlertSound(SystemSoundID id) {
  if (id == kSystemSoundIDVibrate) {
    foundation::trace("vibrate", "");
    if (registry().player) registry().player->vibrate();
    return;
  }
  playSystemSound(id);
}

void disposeSystemSoundID(SystemSoundID id) {
  auto& r = registry();
  if (r.sounds.erase(id) && r.player) r.player->unload(id);
}

std::string registeredSoundName(SystemSoundID id) {
  auto it = registry().sounds.find(id);
  return it == registry().sounds.end() ? std::string() : it->second.second;
}

std::size_t registeredSoundCount() { return registry().sounds.size(); }

}  // namespace kit::audio

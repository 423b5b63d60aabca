// Ads from an ad server on 127.0.0.1: a good creative, and each way an answer can be refused.

#include <gtest/gtest.h>

#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/services/ads/HttpAdSource.h"
#include "tests/kit/net/LocalHttpServer.h"
#include "tests/kit/net/RunLoopPump.h"

using kit::services::ads::Ad;
using kit::services::ads::Error;
using kit::services::ads::HttpAdSource;

namespace {

// Collects bytes in a bit buffer and writes a character for every six bits, then pads to a
// multiple of four. The single byte 0x4D gives 010011 (T) and the rest 01, filled up to 010000
// (Q), so "TQ==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (auto b : bytes) {
    // Old bits are not cleared; they shift out at the top, and the mask of 63 keeps them out of
    // the output.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += table[(buffer >> bits) & 63];
    }
  }
  // Two or four bits can be left over; they are moved to the top of a last group of six.
  if (bits > 0) out += table[(buffer << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

// Draws at scale 1, so width and height are the PNG's size in pixels.
std::string creativePNG(double width, double height = 50) {
  kit::graphics::ImageContext context({width, height}, 1);
  context.canvas().setFillColor(kit::graphics::Color::colorWithRed(1, 0.5, 0, 1));
  context.canvas().fillRect({0, 0, width, height});
  return base64(context.image()->pngData());
}

// The start of a PNG that announces WIDTH x HEIGHT pixels: the signature and the header chunk, no
// picture data. Refusing it must take no more than reading those.
std::string announcedPNG(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    // PNG numbers have their highest byte first: 12000 becomes 00 00 2E E0.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, methods, CRC (unchecked)
  return base64(bytes);
}

// Serves each body from a local server, fetches it through the run loop and checks which half of
// the variant comes back.
TEST(HttpAdSource, TurnsAServersAnswerIntoAnAdOrAFailure) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool received;
    std::string link;
    // Read for received ads alone; the refused cases carry 0 as a filler.
    double scale;
    std::string why = "";  // a part of the failure's description, when it matters
  };
  std::string png = creativePNG(640);
  // The limits are tested at their edges: 960 x 150 is three times 320 x 50 and passes, while 961
  // wide or 151 high fails. The javascript case needs the raw string delimiter j, because its text
  // contains a bracket followed by a quote, which would end a plain raw string.
  std::vector<Case> cases = {
      {"a creative at scale 2", 200, R"({"image": ")" + png + R"(", "url": "https://pro.example/x"})", true,
       "https://pro.example/x", 2},
      {"a creative at scale 1 without a link", 200, R"({"image": ")" + creativePNG(320) + R"("})", true, "", 1},
      {"another status", 500, R"({"image": ")" + png + R"("})", false, "", 0},
      {"not JSON", 200, "<html>no fill</html>", false, "", 0},
      {"no image", 200, R"({"url": "https://pro.example"})", false, "", 0},
      {"not base64", 200, R"({"image": "!!!"})", false, "", 0},
      {"not a picture", 200, R"({"image": "aGVsbG8="})", false, "", 0},
      {"a link to a file", 200, R"({"image": ")" + png + R"(", "url": "file:///etc/passwd"})", false, "", 0},
      {"a link to a program", 200, R"({"image": ")" + png + R"j(", "url": "javascript:alert(1)"})j", false, "", 0},
      // A banner needs at most its size at scale 3; anything larger is refused before it is decoded.
      {"a creative at scale 3", 200, R"({"image": ")" + creativePNG(960, 150) + R"("})", true, "", 3},
      {"a picture wider than a banner", 200, R"({"image": ")" + creativePNG(961, 150) + R"("})", false, "", 0,
       "961 x 150 pixels"},
      {"a picture taller than a banner", 200, R"({"image": ")" + creativePNG(320, 151) + R"("})", false, "", 0,
       "320 x 151 pixels"},
      {"a huge picture", 200, R"({"image": ")" + announcedPNG(12000, 12000) + R"("})", false, "", 0,
       "12000 x 12000 pixels"},
      {"a picture of impossible size", 200, R"({"image": ")" + announcedPNG(0xffffffff, 1) + R"("})", false, "", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so the request count below starts from zero.
    popsheet::test::LocalHttpServer server;
    server.serve("/ads?unit=a1b2c3d4e5f6a7b", c.status, c.body);
    HttpAdSource source(server.url("/ads"));
    // Empty until the completion runs, which tells "no answer yet" from either kind of answer.
    std::optional<std::variant<Ad, Error>> answer;
    source.fetch("a1b2c3d4e5f6a7b", {}, [&](std::variant<Ad, Error> r) { answer = std::move(r); });
    EXPECT_FALSE(answer) << "never inside the request";
    ASSERT_TRUE(popsheet::test::pumpUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/ads?unit=a1b2c3d4e5f6a7b");
    // Null when the variant holds an Ad, so a null pointer here means the creative was received.
    auto* error = std::get_if<Error>(&*answer);
    EXPECT_EQ(error == nullptr, c.received) << (error ? error->localizedDescription : "");
    if (error && !c.why.empty()) {
      EXPECT_NE(error->localizedDescription.find(c.why), std::string::npos) << error->localizedDescription;
    }
    if (auto* ad = std::get_if<Ad>(&*answer)) {
      EXPECT_EQ(ad->clickURL, c.link);
      EXPECT_EQ(ad->image->scale(), c.scale);
      // The width in points stays 320 whatever the pixels, as the scale makes up the difference:
      // 640 pixels at scale 2, 960 at scale 3.
      EXPECT_EQ(ad->image->size().width, 320);
    }
  }
}

TEST(HttpAdSource, NoServerThereIsAFailureAndCancelSilencesAnAnswer) {
  std::optional<std::variant<Ad, Error>> answer;
  // Relies on nothing listening on this local port, so the connection itself fails.
  HttpAdSource refused("http://127.0.0.1:9/ads");
  refused.fetch("u", {}, [&](std::variant<Ad, Error> r) { answer = std::move(r); });
  ASSERT_TRUE(popsheet::test::pumpUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<Error>(*answer));

  bool called = false;
  // A URL of another scheme than HTTP. Its failure must not be reported inside fetch either, or
  // the flag would be set before cancel could act.
  HttpAdSource bad("ftp://127.0.0.1/ads");
  bad.fetch("u", {}, [&](std::variant<Ad, Error>) { called = true; });
  bad.cancel();
  // The condition is never true, so the loop runs for its full time and gives a late answer every
  // chance to show up.
  popsheet::test::pumpUntil([] { return false; }, 3);
  EXPECT_FALSE(called);
}

}  // namespace

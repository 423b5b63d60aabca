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

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (auto b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += table[(buffer >> bits) & 63];
    }
  }
  if (bits > 0) out += table[(buffer << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

std::string creativePNG(double width) {
  kit::graphics::ImageContext context({width, 50}, 1);
  context.canvas().setFillColor(kit::graphics::Color::colorWithRed(1, 0.5, 0, 1));
  context.canvas().fillRect({0, 0, width, 50});
  return base64(context.image()->pngData());
}

TEST(HttpAdSource, TurnsAServersAnswerIntoAnAdOrAFailure) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool received;
    std::string link;
    double scale;
  };
  std::string png = creativePNG(640);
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
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    popsheet::test::LocalHttpServer server;
    server.serve("/ads?unit=a1b2c3d4e5f6a7b", c.status, c.body);
    HttpAdSource source(server.url("/ads"));
    std::optional<std::variant<Ad, Error>> answer;
    source.fetch("a1b2c3d4e5f6a7b", {}, [&](std::variant<Ad, Error> r) { answer = std::move(r); });
    EXPECT_FALSE(answer) << "never inside the request";
    ASSERT_TRUE(popsheet::test::pumpUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/ads?unit=a1b2c3d4e5f6a7b");
    auto* error = std::get_if<Error>(&*answer);
    EXPECT_EQ(error == nullptr, c.received) << (error ? error->localizedDescription : "");
    if (auto* ad = std::get_if<Ad>(&*answer)) {
      EXPECT_EQ(ad->clickURL, c.link);
      EXPECT_EQ(ad->image->scale(), c.scale);
      EXPECT_EQ(ad->image->size().width, 320);
    }
  }
}

TEST(HttpAdSource, NoServerThereIsAFailureAndCancelSilencesAnAnswer) {
  std::optional<std::variant<Ad, Error>> answer;
  HttpAdSource refused("http://127.0.0.1:9/ads");
  refused.fetch("u", {}, [&](std::variant<Ad, Error> r) { answer = std::move(r); });
  ASSERT_TRUE(popsheet::test::pumpUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<Error>(*answer));

  bool called = false;
  HttpAdSource bad("ftp://127.0.0.1/ads");
  bad.fetch("u", {}, [&](std::variant<Ad, Error>) { called = true; });
  bad.cancel();
  popsheet::test::pumpUntil([] { return false; }, 3);
  EXPECT_FALSE(called);
}

}  // namespace

#pragma once
// The local games store in the browser: the same records as the desktop's SQLite store, in a JSON
// document ("games.json" in the data folder, which the page keeps in its storage). Installed by the
// web program at launch. Main thread only.

#include <memory>

#include "kit/services/games/Store.h"

namespace kit::backend::web {

class WebGamesStore final : public services::games::Store {
 public:
  static WebGamesStore& shared();
  static std::filesystem::path defaultPath();

  WebGamesStore();
  ~WebGamesStore() override;

  void setPath(std::filesystem::path file) override;
  std::filesystem::path path() const override;
  std::optional<Failure> open() override;
  bool isOpen() const override;
  void close() override;
  std::optional<Failure> insertScore(const services::games::ScoreRecord& score) override;
  std::optional<Failure> reportAchievement(const std::string& identifier, const std::string& playerID,
                                           double percentComplete, double time, AchievementUpdate& update) override;
  std::optional<Failure> bestScores(const std::string& category, double since, int limit,
                                    std::vector<services::games::ScoreRecord>& scores) override;
  std::optional<Failure> achievements(const std::string& playerID,
                                      std::vector<services::games::AchievementRecord>& achievements) override;
  std::optional<Failure> defaultCategory(const std::string& playerID, std::string& category) override;

 private:
  struct Connection;
  std::optional<Failure> fail(Failure failure);

  std::filesystem::path _path;
  std::unique_ptr<Connection> _db;
};

}  // namespace kit::backend::web

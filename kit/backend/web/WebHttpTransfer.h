#pragma once
// HTTP transfers in the browser: the page's fetch, its body read as a stream. Installed as the
// transfers' factory by the web program (install()). Main thread only.

#include <memory>

#include "kit/net/HttpTransfer.h"

namespace kit::backend::web {

class WebHttpTransfer final : public net::HttpTransfer {
 public:
  static void install();

  ~WebHttpTransfer() override;
  void start() override;
  void cancel() override;
  bool isRunning() const override;

  struct Shared;  // what the page's answers and the queued deliveries share

 private:
  WebHttpTransfer(net::URL url, std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> _shared;
};

}  // namespace kit::backend::web

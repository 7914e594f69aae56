#include "commands/narration/script_service_path.h"

#include "commands/narration/script_parsing.h"
#include "commands/narration/script_prompts.h"
#include "commands/narration/service_address.h"
#include "commands/narration/script_http.h"
#include "commands/narration/vision_thumbnail.h"

#include <nlohmann/json.hpp>

namespace lf {

namespace {

constexpr std::size_t MAX_THUMBNAILS = 3;

}  // namespace

Task<ScriptAttempt> worker_script(const ScriptRequest& req, const std::string& highlights_text) {
  // A picture that yields no thumbnail still uses up one of the three places.
  nlohmann::json images = nlohmann::json::array();
  for (std::size_t i = 0; i < req.site_images.size() && i < MAX_THUMBNAILS; ++i) {
    std::optional<std::string> data_url = co_await make_vision_thumbnail(req.site_images[i]);
    if (data_url) images.push_back(std::move(*data_url));
  }

  // nlohmann::json objects are sorted maps, so the keys go out in byte order.
  nlohmann::json body = nlohmann::json::object();
  body["highlights"] = highlights_text;
  body["images"] = std::move(images);
  body["lang"] = req.lang;
  body["template"] = req.template_name;
  body["urlContent"] = req.url_content;

  HttpHeaders headers = {{"Content-Type", "application/json"}};
  if (req.auth_token && !req.auth_token->empty())
    headers.emplace_back("Authorization", "Bearer " + *req.auth_token);
  // A 401 is decided on its status line: a slow or cut body must not hide the sign-in.
  std::vector<long> decided_by_status{401};
  PostOutcome outcome = co_await post_json(script_service_base_url() + "/ai/generate",
                                           std::move(headers), body, std::move(decided_by_status));
  if (auto* failure = std::get_if<std::string>(&outcome))
    co_return "script service unreachable: " + *failure;
  const HttpResponse& response = std::get<HttpResponse>(outcome);
  if (response.status == 401) co_return std::string(SIGN_IN_REQUIRED_MESSAGE);
  if (response.status < 200 || response.status > 299)
    co_return "script service answered " + std::to_string(response.status);

  nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
  if (answer.is_discarded()) co_return std::string("script service answer is not JSON");
  co_return parse_script_fields(std::move(answer));
}

}  // namespace lf

/*
 * Runs the script command. It reports progress and passes the inputs bound for ffmpeg and the HTTP
 * client to refuse_nul. It then serializes the highlights and asks either the script service or
 * the user's chat endpoint for five parts. Every failure except the service's sign-in message is
 * replaced by the fallback table, and the parts are joined into one result.
 */
#include "commands/narration/script_command.h"

#include "commands/narration/chat_completions_path.h"
#include "commands/narration/fallback_script.h"
#include "commands/narration/script_prompts.h"
#include "commands/narration/script_service_path.h"
#include "commands/surface/result_writing.h"
#include "platform/failure.h"
#include "platform/nul_refusal.h"

#include <exception>

namespace lf {

namespace {

constexpr std::string_view STEP = "script";

// Highlights that cannot be serialized are sent as empty text instead of failing the command.
std::string highlights_text_or_empty(const Highlights& highlights) {
  try {
    return highlights_json_text(highlights);
  } catch (const std::exception&) {
    return {};
  }
}

// full_text is the five parts in order joined by blank lines, e.g. "hook\n\nproblem\n\n…"; an
// empty part still keeps its separator.
ScriptResult result_from(ScriptParts parts, std::string source, std::string fallback_reason) {
  ScriptResult result;
  result.hook = std::move(parts.hook);
  result.problem = std::move(parts.problem);
  result.product = std::move(parts.product);
  result.proof = std::move(parts.proof);
  result.cta = std::move(parts.cta);
  for (const std::string* part :
       {&result.hook, &result.problem, &result.product, &result.proof, &result.cta}) {
    if (part != &result.hook) result.full_text.append("\n\n");
    result.full_text.append(*part);
  }
  result.source = std::move(source);
  result.fallback_reason = std::move(fallback_reason);
  return result;
}

}  // namespace

Task<ScriptResult> generate_script(AppHandle app, ScriptRequest req) {
  emit_progress(app, STEP, 5, "Building prompt with page highlights...");
  // The pictures go to ffmpeg as arguments and the base address to the HTTP client.
  refuse_nul("site_images", "path", req.site_images);
  if (req.base_url) refuse_nul("base_url", "address", {*req.base_url});
  const std::string highlights_text = highlights_text_or_empty(req.highlights);
  emit_progress(app, STEP, 30, "Calling AI (Cloudflare / BYOK)...");

  // The service is used when the provider says so or when no key is given; a key with any other
  // provider goes to the user's endpoint.
  const bool use_script_service = req.provider == "cloudflare" || !req.api_key.has_value();
  ScriptAttempt attempt;
  if (use_script_service)
    attempt = co_await worker_script(req, highlights_text);
  else
    attempt = co_await chat_completions_script(req, highlights_text);

  ScriptResult result;
  if (auto* parts = std::get_if<ScriptParts>(&attempt)) {
    // A successful attempt is marked "ai" with an empty fallback reason.
    result = result_from(std::move(*parts), "ai", "");
  } else {
    // Only the service's sign-in message ends the command, as a Failure; any other error text,
    // including the same text from the chat path, leads to the fallback.
    if (use_script_service && std::get<std::string>(attempt) == SIGN_IN_REQUIRED_MESSAGE)
      throw Failure(std::string(SIGN_IN_REQUIRED_MESSAGE));
    // Why the AI could not deliver is not shown: the page only learns that the fallback ran.
    result = result_from(fallback_script(req.url_content, req.highlights, req.lang), "fallback",
                         "unavailable");
  }

  emit_progress(app, STEP, 100, "Script ready");
  co_return result;
}

}  // namespace lf

#include "commands/surface/program_run.h"

#include "commands/capture/browser_run_folder.h"
#include "commands/composition/compose.h"
#include "commands/narration/vision_thumbnail.h"
#include "platform/files.h"
#include "platform/leftovers.h"

namespace lf {

namespace {

// What a run makes in a temporary folder of ours, under the names it gives, once the run is
// over (its mark last); whether a run's mark went.
bool remove_run_leftovers(const fs::path& folder) {
  const bool ended = remove_leftovers(
      folder, {compose_video_name, compose_graph_name, vision_thumbnail_name,
               browser_run_folder_name, devtools_profile_name, partial_write_name, run_mark_name});
  remove_leftovers(folder / shots_folder_name, {partial_write_name});
  return ended;
}

}  // namespace

std::unique_ptr<Runtime> start_program(unsigned worker_threads) {
  // A killed run removes nothing itself: what it made is told from what another run of the
  // same user still uses by the lock the other holds. One pass a folder.
  remove_ended_fallback_folders(remove_run_leftovers);
  remove_run_leftovers(temp_dir());
  remove_browser_tmp_leftovers();
  return std::make_unique<Runtime>(worker_threads);
}

void end_program() { remove_own_fallback_folders(remove_run_leftovers); }

}  // namespace lf

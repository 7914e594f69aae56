#include "commands/surface/program_run.h"

#include "commands/capture/browser_run_folder.h"
#include "commands/composition/compose.h"
#include "commands/narration/vision_thumbnail.h"
#include "platform/files.h"
#include "platform/leftovers.h"

namespace lf {

std::unique_ptr<Runtime> start_program(unsigned worker_threads) {
  // A killed run removes nothing itself; its files carry its process id, so they are told
  // apart from those of another run of the same user that is still going. One pass a folder.
  remove_ended_fallback_folders();
  remove_leftovers(temp_dir(),
                   {compose_video_name, compose_graph_name, vision_thumbnail_name,
                    browser_run_folder_name, devtools_profile_name, partial_write_name});
  remove_leftovers(shots_dir(), {partial_write_name});
  remove_browser_tmp_leftovers();
  return std::make_unique<Runtime>(worker_threads);
}

void end_program() { remove_own_fallback_folders(); }

}  // namespace lf

// One game's two cache files in a slider download pass: its picture, then, while the device is
// still online, its icon. When every game of the pass has both files, the pass records its list
// and version in the local game data, so the slider shows a finished cache only. A failed
// download ends that game's task (logged); the pass then records nothing and the next pass
// fetches every file again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"

class DownloadMiniGamesTask {
  public:
    // What the tasks of one pass share.
    struct Pass {
        std::vector<std::string> packages;  // the configured list
        int version = 0;                    // the configured version
        int count = 0;                      // games of this pass whose two files arrived
    };

    std::string link;  // picture address
    std::string icon;  // icon address
    std::string pkg;
    int fileIndex = 0;

    // Starts the task; its downloads are awaited by a routine of `owner`.
    static void Start(engine::Behaviour& owner, std::shared_ptr<Pass> pass, std::string link,
                      std::string icon, std::string pkg, int fileIndex);

  private:
    static engine::Routine Run(std::shared_ptr<DownloadMiniGamesTask> task,
                               std::shared_ptr<Pass> pass);
};

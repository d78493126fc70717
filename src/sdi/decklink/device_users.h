// Which inputs and running outputs use one DeckLink device ("input 3,
// input 5 key, External 2"). GUI thread.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace brv::dl {

QString usersOf(const QString& id);

// The running DeckLink outputs as (output index, device id), ascending;
// installed by the output side, empty without it.
std::function<std::vector<std::pair<int, QString>>()>& runningOutputDevices();

}  // namespace brv::dl

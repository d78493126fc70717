// The settings of a Clock input and their vocabulary lists.
#pragma once

#include <QStringList>
#include <vector>

#include "sources/generators/gen_schema.h"

namespace brv::gen {

const QStringList& clockModes();
const QStringList& clockStyles();
const QStringList& clockEnds();
const QStringList& clockZones();
// The field list (made once, never changed).
const std::vector<Field>& clockSchema();
// The params completed with the clock's defaults.
json clockDefaults(const json& params);

}  // namespace brv::gen

// The composition's header of the fixture tree: the includes the check must
// name lead here.
#pragma once

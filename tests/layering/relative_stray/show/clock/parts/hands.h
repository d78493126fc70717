// A header below the clock's own folder.
#pragma once

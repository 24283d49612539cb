// Boost.JSON's compiled part, built once here: Debian ships it as headers.
#include <boost/json/src.hpp>

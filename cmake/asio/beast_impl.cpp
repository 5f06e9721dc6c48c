// The compiled part of Beast, built once for the whole program.
#include <boost/beast/src.hpp>

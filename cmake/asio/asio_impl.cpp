// The compiled part of Asio, built once for the whole program. Its TLS layer and Beast have files
// of their own, so that no one file of the three holds up a parallel build.
#include <boost/asio/impl/src.hpp>

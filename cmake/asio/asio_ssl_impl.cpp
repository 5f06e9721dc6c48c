// The compiled part of Asio's TLS layer, built once for the whole program.
#include <boost/asio/ssl/impl/src.hpp>

# Addresses and identifiers of outside services, supplied at build time.
# Defaults point at reserved hosts so an unconfigured build fails with a clear connection error.
set(MIVORA_APP_VERSION "1.1.0" CACHE STRING "The app's own version")

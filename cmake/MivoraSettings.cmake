# Addresses and identifiers of outside services, supplied at build time.
# Defaults point at reserved hosts so an unconfigured build fails with a clear connection error.
set(MIVORA_APP_VERSION "1.1.0" CACHE STRING "The app's own version")
set(MIVORA_SERVICE_BASE_URL "https://service.mivora.invalid" CACHE STRING
  "Base address of the maker's web service: service sign-in and the release page")
set(MIVORA_API_BASE_URL "https://api.mivora.invalid" CACHE STRING "Base address of the web service's AI answers")
set(MIVORA_GOOGLE_SERVER_CLIENT_ID "" CACHE STRING "OAuth web client identifier of the web service")

# Addresses and identifiers of outside services, supplied at build time.
# Defaults point at reserved hosts so an unconfigured build fails with a clear connection error.
set(MIVORA_APP_VERSION "1.1.0" CACHE STRING "The app's own version")
set(MIVORA_SERVICE_BASE_URL "https://service.mivora.invalid" CACHE STRING
  "Base address of the maker's web service: service sign-in and the release page")
set(MIVORA_API_BASE_URL "https://api.mivora.invalid" CACHE STRING "Base address of the web service's AI answers")
set(MIVORA_GOOGLE_SERVER_CLIENT_ID "" CACHE STRING "OAuth web client identifier of the web service")
# Host names of the web dictionaries the link chips open: the real public sites.
set(MIVORA_GOOGLE_SEARCH_HOST "www.google.com" CACHE STRING "Host of the web search link")
set(MIVORA_WEBLIO_JP_HOST "www.weblio.jp" CACHE STRING "Host of Weblio's Japanese dictionary")
set(MIVORA_WEBLIO_EJ_HOST "ejje.weblio.jp" CACHE STRING "Host of Weblio's English-Japanese dictionary")
set(MIVORA_WEBLIO_CJ_HOST "cjjc.weblio.jp" CACHE STRING "Host of Weblio's Japanese-Chinese dictionary")
set(MIVORA_KOTOBANK_HOST "kotobank.jp" CACHE STRING "Host of Kotobank")
set(MIVORA_WIKIPEDIA_HOST "ja.wikipedia.org" CACHE STRING "Host of the Japanese Wikipedia")
set(MIVORA_HOKUJIRO_HOST "www.ctrans.org" CACHE STRING "Host of the Hokujiro dictionary site")
# The installed-app OAuth client of the Google sign-in; empty until the builder registers one.
set(MIVORA_GOOGLE_DESKTOP_CLIENT_ID "" CACHE STRING "OAuth desktop client identifier of the Google sign-in")
set(MIVORA_GOOGLE_DESKTOP_CLIENT_SECRET "" CACHE STRING
  "Secret of the OAuth desktop client (Google issues one to installed apps; it is not confidential)")
set(MIVORA_GOOGLE_AUTHORIZATION_ENDPOINT "https://accounts.google.com/o/oauth2/v2/auth" CACHE STRING
  "Google's OAuth authorization endpoint")
set(MIVORA_GOOGLE_TOKEN_ENDPOINT "https://oauth2.googleapis.com/token" CACHE STRING "Google's OAuth token endpoint")
# Google Sheets: the host of spreadsheet URLs (also what the sync screen accepts) and the root of the Sheets API.
set(MIVORA_GOOGLE_DOCS_HOST "docs.google.com" CACHE STRING "Host of Google Docs spreadsheet URLs")
set(MIVORA_SHEETS_API_ROOT "https://sheets.googleapis.com/" CACHE STRING "Root URL of the Google Sheets API")

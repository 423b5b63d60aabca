-- wrk: GET PATH with TOKEN (both from the environment).
local path = os.getenv("GET_PATH")
local token = os.getenv("TOKEN")
function request()
  local headers = {}
  if token and token ~= "" then headers["Authorization"] = "Bearer " .. token end
  return wrk.format("GET", path, headers)
end

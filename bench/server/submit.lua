-- wrk: PUT one record for a new issued round per request. Each wrk thread takes every THREADS-th
-- round from FIRST_ROUND on; BODY_FILE holds the request body.
local threads = {}
function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end
function init(args)
  tid = tonumber(tid)
  nthreads = tonumber(os.getenv("WRK_THREADS"))
  first = tonumber(os.getenv("FIRST_ROUND"))
  k = 0
  local f = io.open(os.getenv("BODY_FILE"))
  body = f:read("*a")
  f:close()
end
function request()
  local id = first + tid + k * nthreads
  k = k + 1
  return wrk.format("PUT", "/v1/rounds/" .. id .. "/record",
                    {["Authorization"] = "Bearer benchtoken1", ["Content-Type"] = "application/json"}, body)
end
-- PACE_MS (when set): each connection waits that long between its requests, so 200 connections
-- offer about 200 * 1000 / (PACE_MS + latency) requests a second.
local pace = tonumber(os.getenv("PACE_MS") or "")
if pace then
  function delay() return pace end
end

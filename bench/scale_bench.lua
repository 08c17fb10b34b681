-- wrk script of bench/scale_bench.sh: a mixed load, 9 top-list requests in 10 and 1 score insert,
-- the inserts walked in file order, each wrk thread in its own part of the file.
--   wrk ... -s bench/scale_bench.lua URL -- TOPLIST_FILE INSERTS_FILE THREADS
local threadCount = 0

function setup(thread)
    thread:set("index", threadCount)
    threadCount = threadCount + 1
end

function init(args)
    for line in io.lines(args[1]) do
        toplist = line
    end
    inserts = {}
    for line in io.lines(args[2]) do
        inserts[#inserts + 1] = line
    end
    local threads = tonumber(args[3])
    next = math.floor(#inserts * index / threads)
    count = 0
    headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
end

function request()
    count = count + 1
    if count % 10 == 0 then
        next = next % #inserts + 1
        return wrk.format("POST", "/minigame/user/insertpoint", headers, inserts[next])
    end
    return wrk.format("POST", "/minigame/user/getpoint", headers, toplist)
end

(module
  (memory (export "memory") 1)
  (func $start (loop $l (br $l)))
  (start $start))

(module
  (memory (export "memory") 30000))

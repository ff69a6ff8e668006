/* A module that carries only resources. */
typedef int sys_empty_translation_unit;
